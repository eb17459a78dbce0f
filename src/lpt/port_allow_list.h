// The register addresses that belong to discovered parallel ports: the port
// table adds each port it records for raw port I/O, and the raw port access
// refuses every other address.
#pragma once

#include <cstdint>

// Marks the registers of the port at `ioBase` (data, status, control) and
// its ECP extended control register at `ecr` (0: none) as accessible.
// Addresses past 0xFFFF are no I/O ports and are left out.
void AllowParallelPort(uint32_t ioBase, uint32_t ecr);

// True when `address` is a register of a port discovery found.
bool IsParallelPortRegister(uint16_t address);

// Copies the allowed registers, in ascending order, into `out` (up to `max`);
// returns how many there are.
unsigned AllowedParallelPortRegisters(uint16_t* out, unsigned max);
