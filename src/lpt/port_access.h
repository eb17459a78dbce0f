// How the parallel-port line reaches a port's registers, and which registers
// it may reach at all.
//
// Raw port I/O is confined to the registers of the ports discovery recorded:
// every other address reads the idle level 0xFF and takes no write, so a
// stray base can never reach another device's registers. Port access is
// enabled once, at the first parallel-port use, not when the library loads,
// and only to those registers.
#pragma once

#include <cstdint>

// The port-access part of a line: a byte in, a byte out, at a 16-bit I/O
// address (the line's base plus the register's offset). Raw port I/O is one;
// a kernel port device (lpt/kernel_port_access.h) is another, one access per
// port with the port in `context`; the line and frame code don't tell them
// apart.
struct LptPortAccess {
    uint8_t (*read)(void* context, uint16_t address);
    void (*write)(void* context, uint16_t address, uint8_t value);
    void* context;
    // True when every access reaches the wire at the same point of its bus
    // cycle, as a port instruction does: the line may then count what it
    // has seen the accesses take towards its delays. A request through a
    // kernel driver lands its change wherever in the request the driver
    // gets to it, so its changes are dated by the reading after the request.
    bool landsAtFixedPoint = false;

    uint8_t readByte(uint16_t address) const { return read(context, address); }
    void writeByte(uint16_t address, uint8_t value) const { write(context, address, value); }
};

// Direct I/O-port access through the platform, confined to the allowed
// registers (lpt/port_allow_list.h).
extern const LptPortAccess LptRawPortAccess;

// Asks the platform for port access to the allowed registers once, at the
// first call.
void LptEnablePortAccess();

// Why the platform refused that access, for a note; null when it was granted,
// not yet asked for, or there was nothing to grant.
const char* LptPortAccessRefusal();

// Withdraws the access (the library's unload), so a later use asks again.
void LptDisablePortAccess();
