#include "sim/chips.h"

#include "contract/backend.h"
#include "contract/phy_id.h"
#include "sim/multi_port_chips.h"
#include "sim/registers.h"

using namespace simreg;

namespace {

constexpr uint16_t kMirelId = PhyIdLow(kModelShared, kRevisionMirel);
constexpr uint16_t kQuarnId = PhyIdLow(kModelQuarn, 1);
constexpr uint16_t kSolenId = PhyIdLow(kModelSolen, 1);
constexpr uint16_t kOctenId = PhyIdLow(kModelShared, kRevisionOcten);

// 100BASE-TX and 10BASE-T, full and half, offered by both sides.
constexpr uint16_t kAbilities10100 = 0x01E1;
// The Solen also sets the pause bits 11 and 10.
constexpr uint16_t kAbilitiesSolen = 0x0DE1;

constexpr PhyPort::Registers kMirelReset = {
    0x1300, 0x714D, VendorIdHigh, kMirelId, kAbilities10100, kAbilities10100, 0x000D, 0xA008,  // 0-7
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,                                    // 8-15
    0x0617, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0100, 0x0020,                                    // 16-23
    0x0000, 0x000F, 0x0804, 0x0000, 0xC001, 0x0000, 0x003F, 0x0000,                                    // 24-31
};

// The three gigabit chips differ only in registers 3, 4 and 5.
constexpr PhyPort::Registers GigReset(uint16_t idLow, uint16_t abilities) {
    return {
        0x1340, 0x794D, VendorIdHigh, idLow, abilities, abilities, 0x000D, 0xA008,  // 0-7
        0x6001, 0x0300, 0x3C00, 0x0000, 0x0000, 0x0000, 0x0000, 0x3000,                            // 8-15
        0x0D3A, 0x0016, 0x0000, 0x0000, 0x0000, 0x0000, 0x000B, 0x0000,                            // 16-23
        0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,                            // 24-31
    };
}
constexpr PhyPort::Registers kQuarnReset = GigReset(kQuarnId, kAbilities10100);
constexpr PhyPort::Registers kSolenReset = GigReset(kSolenId, kAbilitiesSolen);
constexpr PhyPort::Registers kOctenReset = GigReset(kOctenId, kAbilities10100);

// Register 16 of the Mirel.
constexpr uint16_t kMirelLinkUp = 0x0001;
constexpr uint16_t kMirel10 = 0x0002;
constexpr uint16_t kMirelFull = 0x0004;

bool LoopbackControl(const PhyPort& port) { return (port.regs[kControl] & kCtlLoopback) != 0; }

bool SharedByChip(int reg) { return reg != kControl && reg != kCounterControl && reg != kCounterConfig; }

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
bool SolenPort::IsLoopback() { return LoopbackControl(*this); }

void QuarnPort::Reset() { LoadResetValues(kQuarnReset); }
bool QuarnPort::IsLoopback() { return LoopbackControl(*this) || (regs[kQuarnSpecial] & kQuarnLoopback) != 0; }
void QuarnPort::WriteReg(int reg, uint16_t value) {
    if (!StoreAndAct(reg, value)) return;
    if (SharedByChip(reg) && chip != nullptr) chip->OnSharedWrite(reg, value);
    TrafficIfOn();
}

void OctenPort::Reset() { LoadResetValues(kOctenReset); }
bool OctenPort::IsLoopback() { return LoopbackControl(*this); }
void OctenPort::WriteReg(int reg, uint16_t value) {
    if (!StoreAndAct(reg, value)) return;
    if (SharedByChip(reg) && chip != nullptr) chip->OnSharedWrite(reg, value);
    TrafficIfOn();
}
