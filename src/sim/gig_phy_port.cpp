#include "sim/gig_phy_port.h"

#include "sim/registers.h"

#include <cstdlib>

using namespace simreg;

namespace {

// Register 17.
constexpr uint16_t kLinkUp = 0x0004;
constexpr uint16_t kLink1000 = 0x0010;
constexpr uint16_t kLink100 = 0x0008;
constexpr uint16_t kLinkFull = 0x0002;
constexpr uint16_t kLinkSpeedDuplexBits = kLink1000 | kLink100 | kLinkFull;

// Traffic per access: 500 to 5000 packets.
constexpr int kTrafficMin = 500;
constexpr int kTrafficSpan = 4501;

}  // namespace

uint16_t GigPhyPort::ReadReg(int reg) {
    if (!IsRegister(reg)) return kIdleValue;
    if (reg == kCounterWindow) LatchCounter();
    const uint16_t value = regs[reg];
    // The read returns the state before its own traffic step.
    TrafficIfOn();
    return value;
}

void GigPhyPort::WriteReg(int reg, uint16_t value) {
    if (StoreAndAct(reg, value)) TrafficIfOn();
}

bool GigPhyPort::StoreAndAct(int reg, uint16_t value) {
    if (!IsRegister(reg)) return false;
    const uint16_t old = regs[kControl];
    regs[reg] = value;
    if (reg == kControl) {
        if ((value & kCtlReset) != 0) {
            Reset();
            // Reset has negotiated already and cleared the restart bit, so
            // this finds no link: the link bit reads 0 after such a reset.
            ResolveAndShow();
        } else if (((value ^ old) & kCtlLinkBits) != 0) {
            ResolveAndShow();
        }
    } else if (reg == kCounterControl || reg == kCounterConfig) {
        OnCounterControlWrite(reg, value);
    }
    return true;
}

void GigPhyPort::TrafficIfOn() {
    if ((regs[kCounterControl] & kGenRunning) != 0 || (regs[kCounterConfig] & kCntCounting) != 0) {
        SimulateTraffic();
    }
}

void GigPhyPort::UpdateLinkStatus(LinkSpeed speed, LinkDuplex duplex) {
    uint16_t status = regs[kGigLinkStatus] & static_cast<uint16_t>(~kLinkUp);
    if (speed != SpeedNone && duplex != DuplexNone) {
        status = (status | kLinkUp) & static_cast<uint16_t>(~kLinkSpeedDuplexBits);
        if (speed == Speed1000) status |= kLink1000;
        if (speed == Speed100) status |= kLink100;
        if (duplex == DuplexFull) status |= kLinkFull;
    }
    regs[kGigLinkStatus] = status;
}

void GigPhyPort::LoadResetValues(const Registers& values) {
    for (int r = 0; r < kRegisterCount; ++r) regs[r] = values[r];
    ResolveAndShow();
}

void GigPhyPort::ResolveAndShow() {
    LinkSpeed speed;
    LinkDuplex duplex;
    ResolveLink(speed, duplex);
    UpdateLinkStatus(speed, duplex);
}

void GigPhyPort::SimulateTraffic() {
    // One number on every step, whether or not the generator runs.
    const uint32_t amount = static_cast<uint32_t>(std::rand() % kTrafficSpan + kTrafficMin);
    uint32_t generated = 0;
    if ((regs[kCounterControl] & kGenRunning) != 0) generated = GeneratePackets(amount);
    if ((regs[kCounterConfig] & kCntCounting) != 0) CountReceived(IsLoopback() ? generated : amount);
}

uint32_t GigPhyPort::GeneratePackets(uint32_t amount) {
    const uint32_t limit = kGeneratorLimits[(regs[kCounterConfig] & kGenLimitMask) >> kGenLimitShift];
    if (limit == 0) {
        generatedCount += amount;
        return amount;
    }
    // Compared in 64 bits so that a count near 2^32 cannot wrap past the limit.
    if (static_cast<uint64_t>(generatedCount) + amount > limit) {
        // A limit lowered below what was already sent: nothing more is sent.
        const uint32_t sent = generatedCount < limit ? limit - generatedCount : 0;
        generatedCount = limit;
        regs[kCounterControl] &= static_cast<uint16_t>(~kGenRunning);
        return sent;
    }
    generatedCount += amount;
    return amount;
}

void GigPhyPort::CountReceived(uint32_t amount) {
    if ((regs[kCounterControl] & kCntHoldZero) != 0) {
        receivedCount = 0;
    } else {
        receivedCount += amount;
    }
}

void GigPhyPort::LatchCounter() {
    regs[kCounterWindow] = (regs[kCounterConfig] & kCntUpperHalf) != 0
                               ? static_cast<uint16_t>(receivedCount >> 16)
                               : static_cast<uint16_t>(receivedCount & 0xFFFF);
}

void GigPhyPort::OnCounterControlWrite(int reg, uint16_t value) {
    if (reg != kCounterControl) return;
    if ((value & kCntClearReceived) != 0) receivedCount = 0;
    if ((value & kGenRunning) != 0) generatedCount = 0;
}
