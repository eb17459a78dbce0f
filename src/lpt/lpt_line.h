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

// What the line knows of its port's access time, kept per port for the
// life of the process: the shortest time, in counter ticks, from the reading
// that ended a delay to the reading after the write that followed it. That
// span holds the whole access, the part before its change reaches the wire
// and the part after, so a change dated that much before the reading after
// its access is dated no later than it landed, as long as every access of
// the port lands its change at the same point of its bus cycle. It is used
// once enough delayed writes have been seen that an access held up by an
// interrupt can't be the shortest of them all. What it can't see coming: a
// port whose every access so far was slow, and then one that is faster
// (its change lands earlier in the span than the record expects). The gap
// before that one write is short by the difference; from it on the record
// knows the faster access.
struct LptPacing {
    static constexpr uint32_t kTrustedAfter = 64;
    int64_t shortestAccess = INT64_MAX;
    uint32_t seen = 0;

    // The time of a change made by a write between the counter readings
    // `before` (kLptNoTime when no delay ended just before the write) and
    // `after`: `after` until the shortest access is trusted, then that much
    // earlier, less a tick for the rounding of the two readings.
    int64_t DateChange(int64_t before, int64_t after);
};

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
    // The time of the latest register write, kLptNoTime before the first. A
    // delayed step waits until a microsecond has passed since it, so whatever
    // ran in between (a sample, the access itself) counts towards the delay.
    // A write reaches the wire somewhere between the counter readings before
    // and after it, and the next write no earlier than its own start. Dated
    // by the reading before it, an interrupt between that reading and the
    // port instruction would land the change late and shorten the gap after
    // it; so the write is dated from the reading after it, less the port's
    // shortest access (`pacing`): the wait then overlaps the access without
    // trusting any one access to have run on time. With no pacing record
    // the change is dated by the reading after it, and each delayed access
    // adds its own time to its delay.
    int64_t changedAt = kLptNoTime;
    // The line's latest counter reading (after its latest write, or the one
    // that ended its latest delay): a delay whose time it already shows up
    // needs no other.
    int64_t readAt = kLptNoTime;
    LptPacing* pacing = nullptr;
};

// A line over raw port I/O.
LptLine LptLineOf(int32_t ioBase, int cableType);

// Sends one bit (any non-zero value is 1) with one clock pulse.
void LptWriteBit(LptLine& line, int bit);

// Clocks one bit in: 0x80 when bit 7 of the sampled register is set, else 0.
uint8_t LptReadBit(LptLine& line);
