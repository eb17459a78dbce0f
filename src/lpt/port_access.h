// How the parallel-port line reaches a port's registers, and which registers
// it may reach at all.
//
// Raw port I/O is confined to the registers of the ports discovery recorded:
// every other address reads the idle level 0xFF and takes no write, so a
// stray base can never reach another device's registers. Port access is
// enabled once, at the first parallel-port use, not when the library loads.
#pragma once

#include <cstdint>

// The port-access part of a line: a byte in, a byte out, at a 16-bit I/O
// address. Raw port I/O is one; another access (a kernel port device) can
// stand in without the line or frame code changing.
struct LptPortAccess {
    uint8_t (*readByte)(uint16_t address);
    void (*writeByte)(uint16_t address, uint8_t value);
};

// Direct I/O-port access through the platform, confined to the allowed
// registers (lpt/port_allow_list.h).
extern const LptPortAccess LptRawPortAccess;

// Asks the platform for port access the first time it is called, never again
// (LptReleasePortAccess in lpt_backend.h withdraws it at unload).
void LptEnablePortAccess();
