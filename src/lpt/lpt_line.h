// Line level of the parallel-port MDIO adapter: one bit out or in with one
// clock pulse, in the wiring of the line's cable. Knows the cable and the port
// registers, nothing of frames.
#pragma once

#include "lpt/lpt_backend.h"
#include "lpt/port_access.h"

#include <cstdint>

// The three adapter wirings (see lpt_line.cpp for what each does with which
// register bit).
enum class LptWiring : uint8_t { Default, ControlClock, Bidirectional };

// The wiring a cable type selects: 2 and 3 name theirs; every other value,
// the load value 1 included, is the default one.
LptWiring LptWiringOf(int cableType);

// One parallel port's MDIO line, the control object the frame code drives
// (the way an mdio-bitbang controller carries its operations): where the
// port's registers are, how they are reached, and how the cable is wired. A
// back end builds it for each operation from its slot and its cable type.
// The line code takes it writable: it keeps the time of the line's last
// change, which paces the next one.
struct LptLine {
    const LptPortAccess* access;
    int32_t ioBase;  // data register; status at + 1, control at + 2
    LptWiring wiring;
    // The counter reading right after the latest register write, kLptNoTime
    // before the first. A delayed step waits until a microsecond has passed
    // since it, so whatever ran in between (a sample) counts towards the
    // delay. A write reaches the wire somewhere between the readings before
    // and after it, and the next write no earlier than its own start, so only
    // the reading after guarantees the gap as the PHY sees it. Dated before
    // the write, an interrupt between that reading and the port instruction
    // (or a bus slower on this access than on the next) would land the change
    // late and shorten the gap after it. The price: each delayed access adds
    // its own time to its delay, about a microsecond on an ISA-attached port.
    int64_t changedAt = kLptNoTime;
};

// A line over raw port I/O.
LptLine LptLineOf(int32_t ioBase, int cableType);

// Sends one bit (any non-zero value is 1) with one clock pulse.
void LptWriteBit(LptLine& line, int bit);

// Clocks one bit in: 0x80 when bit 7 of the sampled register is set, else 0.
uint8_t LptReadBit(LptLine& line);
