// The register addresses that belong to discovered parallel ports, shared by
// each platform's discovery (which adds to it) and port access (which refuses
// every other address).
#pragma once

#include <cstdint>

namespace platform {

// Marks the four registers of the port at `ioBase` (data, status, control and
// the ECP extended control register at + 0x402) as accessible. Addresses past
// 0xFFFF are no I/O ports and are left out.
void AllowParallelPort(uint32_t ioBase);

// True when `address` is a register of a port discovery found.
bool IsParallelPortRegister(uint16_t address);

}  // namespace platform
