#include "lpt/port_access.h"

#include "lpt/port_allow_list.h"
#include "platform/port_io.h"

namespace {

// Every allowed register, each its own range at worst.
constexpr unsigned kMaxRegisters = 64;

bool accessAsked = false;
const char* refusal = nullptr;

uint8_t RawRead(void*, uint16_t address) {
    if (!IsParallelPortRegister(address)) return platform::kPortIdleLevel;
    LptEnablePortAccess();
    return platform::PortReadByte(address);
}

void RawWrite(void*, uint16_t address, uint8_t value) {
    if (!IsParallelPortRegister(address)) return;
    LptEnablePortAccess();
    platform::PortWriteByte(address, value);
}

const char* RefusalText(platform::PortAccessRefusal why) {
    using platform::PortAccessRefusal;
    switch (why) {
        case PortAccessRefusal::kNoPrivilege:
            return "direct port I/O was refused: the process lacks the privilege (root or CAP_SYS_RAWIO)";
        case PortAccessRefusal::kNotInKernel:
            return "direct port I/O is not available: this kernel or machine offers none to programs (ENOSYS)";
        case PortAccessRefusal::kLockdown:
            return "direct port I/O was refused: the kernel is locked down (/sys/kernel/security/lockdown, as "
                   "Secure Boot sets it)";
        case PortAccessRefusal::kNoDriver:
            return "direct port I/O is not available: the WinIo driver is not installed";
        default:
            return "direct port I/O was refused";
    }
}

}  // namespace

const LptPortAccess LptRawPortAccess = {RawRead, RawWrite, nullptr, true};

void LptEnablePortAccess() {
    if (accessAsked) return;
    accessAsked = true;
    // The exact registers of the ports found, consecutive ones as one range:
    // where the grant is by range, nothing else becomes reachable.
    uint16_t registers[kMaxRegisters];
    const unsigned count = AllowedParallelPortRegisters(registers, kMaxRegisters);
    platform::PortRange ranges[kMaxRegisters];
    unsigned rangeCount = 0;
    for (unsigned i = 0; i < count; ++i) {
        if (rangeCount > 0 && ranges[rangeCount - 1].first + ranges[rangeCount - 1].count == registers[i]) {
            ++ranges[rangeCount - 1].count;
        } else {
            ranges[rangeCount++] = {registers[i], 1};
        }
    }
    // A refusal only leaves every access harmless: reads give the idle level.
    if (!platform::EnablePortAccess(ranges, rangeCount) && count > 0) {
        refusal = RefusalText(platform::PortAccessRefusalReason());
    }
}

const char* LptPortAccessRefusal() { return refusal; }

void LptDisablePortAccess() {
    if (!accessAsked) return;
    accessAsked = false;
    refusal = nullptr;
    platform::DisablePortAccess();
}
