#include "lpt/port_access.h"

#include "lpt/lpt_backend.h"

#include "platform/port_io.h"

#include <array>

namespace {

constexpr uint8_t kIdleLevel = 0xFF;

// Sixteen ports with four registers each is the most discovery can record.
std::array<uint16_t, 64> allowed{};
unsigned allowedCount = 0;

bool accessAsked = false;

uint8_t RawRead(uint16_t address) {
    if (!IsParallelPortRegister(address)) return kIdleLevel;
    LptEnablePortAccess();
    return platform::PortReadByte(address);
}

void RawWrite(uint16_t address, uint8_t value) {
    if (!IsParallelPortRegister(address)) return;
    LptEnablePortAccess();
    platform::PortWriteByte(address, value);
}

}  // namespace

const LptPortAccess LptRawPortAccess = {RawRead, RawWrite};

void AllowParallelPort(uint32_t ioBase) {
    const uint32_t registers[] = {ioBase, ioBase + 1, ioBase + 2, ioBase + 0x402};
    for (uint32_t reg : registers) {
        if (reg > 0xFFFF || IsParallelPortRegister(static_cast<uint16_t>(reg))) continue;
        if (allowedCount < allowed.size()) allowed[allowedCount++] = static_cast<uint16_t>(reg);
    }
}

bool IsParallelPortRegister(uint16_t address) {
    for (unsigned i = 0; i < allowedCount; ++i) {
        if (allowed[i] == address) return true;
    }
    return false;
}

void LptEnablePortAccess() {
    if (accessAsked) return;
    accessAsked = true;
    // A refusal only leaves every access harmless: reads give the idle level.
    platform::EnablePortAccess();
}

void LptReleasePortAccess() {
    if (!accessAsked) return;
    accessAsked = false;
    platform::DisablePortAccess();
}
