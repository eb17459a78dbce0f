// Shared between the Linux port-access and discovery implementations: the
// register addresses that belong to discovered parallel ports.
#pragma once

#include <cstdint>

namespace platform::posix {

// Marks the four registers of the port at `ioBase` (data, status, control and
// the ECP extended control register at + 0x402) as accessible.
void AllowParallelPort(uint32_t ioBase);

}  // namespace platform::posix
