#include "lpt/port_access.h"

#include "lpt/lpt_backend.h"
#include "lpt/port_allow_list.h"
#include "platform/port_io.h"

namespace {

constexpr uint8_t kIdleLevel = 0xFF;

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
