// Direct byte access to x86 I/O ports (the parallel port's registers).
//
// Enabling is per process and may be refused; then, and at any address that
// the access layer was not told belongs to a discovered parallel port, a read
// gives the idle level 0xFF and a write is dropped. No access ever faults.
#pragma once

#include <cstdint>

namespace platform {

// Asks for direct port access for this process. True when it was granted.
// Callers need not check: a refusal only leaves every access harmless.
bool InitializeWinIo();

// Withdraws what InitializeWinIo granted. Safe to call when nothing was.
void ShutdownWinIo();

// One byte read from / written to I/O address `address`.
uint8_t PortReadByte(uint16_t address);
void PortWriteByte(uint16_t address, uint8_t value);

}  // namespace platform
