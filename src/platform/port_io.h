// Direct byte access to x86 I/O ports (the parallel port's registers).
//
// Enabling is per process and may be refused; until it is granted, and after
// it is withdrawn, a read gives the idle level 0xFF and a write is dropped.
// No access ever faults. Which addresses may be reached at all is the
// caller's policy: this layer reaches whatever it is given.
#pragma once

#include <cstdint>

namespace platform {

// What a read gives where no access reaches the hardware: the level of lines
// nothing drives (a parallel port's inputs are pulled up).
constexpr uint8_t kPortIdleLevel = 0xFF;

// A run of consecutive I/O addresses.
struct PortRange {
    uint16_t first;
    uint16_t count;
};

// Asks for direct port access for this process, to the `count` ranges given
// (borrowed for the call). A platform that grants access by range (Linux's
// ioperm) grants these alone, and only to a process that already holds the
// privilege; one that grants all ports at once (WinIo) ignores them. True
// when it was granted. Callers need not check: a refusal only leaves every
// access harmless.
bool EnablePortAccess(const PortRange* ranges = nullptr, unsigned count = 0);

// Why the latest EnablePortAccess was refused, as the system answered.
enum class PortAccessRefusal {
    kNone,         // granted, or never asked
    kNoPrivilege,  // the process lacks it (Linux: CAP_SYS_RAWIO)
    kNotInKernel,  // the system has no port I/O to give (Linux: ENOSYS, or not x86)
    kLockdown,     // the kernel's lockdown forbids it (Secure Boot)
    kNoDriver,     // the port-access driver is not installed (Windows: WinIo)
    kRefused,      // refused for another reason
};
PortAccessRefusal PortAccessRefusalReason();

// Withdraws what EnablePortAccess granted. Safe to call when nothing was.
void DisablePortAccess();

// One byte read from / written to I/O address `address`.
uint8_t PortReadByte(uint16_t address);
void PortWriteByte(uint16_t address, uint8_t value);

}  // namespace platform
