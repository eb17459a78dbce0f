#include "sim/chips.h"

#include "contract/phy_id.h"
#include "sim/registers.h"

using namespace simreg;

namespace {

constexpr uint16_t kMirelId = PhyIdLow(kModelShared, kRevisionMirel);
constexpr uint16_t kSolenId = PhyIdLow(kModelSolen, 1);

// The Solen also sets the pause bits 11 and 10.
constexpr uint16_t kAbilitiesSolen = 0x0DE1;

constexpr PhyPort::Registers kMirelReset = {
    0x1300, 0x714D, VendorIdHigh, kMirelId, kAbilities10100, kAbilities10100, 0x000D, 0xA008,  // 0-7
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,                                    // 8-15
    0x0617, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0100, 0x0020,                                    // 16-23
    0x0000, 0x000F, 0x0804, 0x0000, 0xC001, 0x0000, 0x003F, 0x0000,                                    // 24-31
};

constexpr PhyPort::Registers kSolenReset = GigResetValues(kSolenId, kAbilitiesSolen);

// Register 16 of the Mirel.
constexpr uint16_t kMirelLinkUp = 0x0001;
constexpr uint16_t kMirel10 = 0x0002;
constexpr uint16_t kMirelFull = 0x0004;

}  // namespace

void MirelPort::Reset() {
    for (int r = 0; r < kRegisterCount; ++r) regs[r] = kMirelReset[r];
    ResolveAndShow();
}

uint16_t MirelPort::ReadReg(int reg) { return IsRegister(reg) ? regs[reg] : kIdleValue; }

void MirelPort::WriteReg(int reg, uint16_t value) {
    if (!IsRegister(reg)) return;
    const uint16_t old = regs[kControl];
    regs[reg] = value;
    if (reg != kControl) return;
    if ((value & kCtlReset) != 0) {
        Reset();
        ResolveAndShow();  // finds no link: Reset has negotiated already
    } else if (((value ^ old) & kCtlLinkBits) != 0) {
        ResolveAndShow();
    }
}

void MirelPort::UpdateLinkStatus(LinkSpeed speed, LinkDuplex duplex) {
    uint16_t status = regs[kMirelLinkStatus] & static_cast<uint16_t>(~kMirelLinkUp);
    if (speed != SpeedNone && duplex != DuplexNone) {
        status = (status | kMirelLinkUp) & static_cast<uint16_t>(~(kMirel10 | kMirelFull));
        if (speed == Speed10) status |= kMirel10;
        if (duplex == DuplexFull) status |= kMirelFull;
    }
    regs[kMirelLinkStatus] = status;
}

void MirelPort::ResolveAndShow() {
    LinkSpeed speed;
    LinkDuplex duplex;
    ResolveLink(speed, duplex);
    UpdateLinkStatus(speed, duplex);
}

void SolenPort::Reset() { LoadResetValues(kSolenReset); }
bool SolenPort::IsLoopback() { return ControlLoopback(); }
