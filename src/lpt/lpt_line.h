// Line level of the parallel-port MDIO adapter: one bit out or in with one
// clock pulse, in the wiring of the line's cable. Knows the cable and the port
// registers, nothing of frames.
#pragma once

#include "lpt/lpt_delay.h"
#include "lpt/port_access.h"

#include <cstdint>

// The three adapter wirings (see lpt_line.cpp for what each does with which
// register bit).
enum class LptWiring : uint8_t { Default, ControlClock, Bidirectional };

// The wiring a cable type selects: 2 and 3 name theirs; every other value,
// the load value 1 included, is the default one.
LptWiring LptWiringOf(int cableType);

// The kinds of port access the line makes; each has its own cost.
enum class LptAccessKind : uint8_t { Read, DataWrite, ControlWrite };
constexpr int kLptAccessKinds = 3;

// What the line has seen one kind of access take on one port. A span is
// the time from one counter reading to the next with that access alone in
// between, the two readings' own time included.
struct LptAccessRecord {
    int64_t shortest = INT64_MAX;  // ticks: the shortest span seen
    // What an access of this kind that nothing held up is known to take at
    // least, in 1/kLptSubTicks of a tick: timed over a batch of such
    // accesses, so it is known to a fraction of a tick. 0: nothing known.
    int64_t cost = 0;
    bool timed = false;  // the batch has been taken
};

// What the line knows of its port's access times, kept per port for the
// life of the process. A delayed step waits from the reading after the
// latest change, less a credit: the cheaper of the changing access's and
// the delayed access's costs, as their kinds' batches timed them. That much
// lies between the change reaching the wire and the delayed access
// reaching it, wherever in their cycles the two land. Nothing is credited
// after a change whose access took longer than its kind does (it may have
// been held up before a shorter cycle), for a kind not yet timed, or on a
// port without a fixed point of landing (lpt/port_access.h).
//
// What the guarantee assumes (every delayed change and sample a
// microsecond or more after the change before it): every access of the
// port reaches the wire, or takes its sample, at the same point of its bus
// cycle; an access that nothing holds up costs what its kind's batch
// showed; a hold-up comes before the cycle, and one that also shortens the
// cycle lengthens the access as a whole by a sixteenth of its kind's cost,
// four ticks and four counter readings or more; a reading gives the count
// of some moment within its call.
struct LptPacing {
    static constexpr int kBatch = 32;      // accesses timed together, once per kind
    static constexpr int kMinRun = 4;      // of them in a row that no hold-up touched
    static constexpr int kReadings = 34;   // counter readings timed together, once
    static constexpr int kCostShare = 16;  // of a kind's cost its accesses may vary by
    LptAccessRecord kinds[kLptAccessKinds];
    // A counter reading's time at most, in 1/kLptSubTicks of a tick; 0 until timed.
    int64_t reading = 0;
    bool readingTimed = false;

    // Learns one span of an access of `kind` (ticks); true when it shows
    // the access ran as its kind does, not held up.
    bool Learn(LptAccessKind kind, int64_t span);
    // Times a batch of `count` accesses of `kind` from the counter readings
    // around and between them (count + 1 readings).
    void TakeBatch(LptAccessKind kind, const int64_t* readings, int count);
    // Times a counter reading from `count` readings taken one after another.
    void TakeReadings(const int64_t* readings, int count);
    // What may be counted towards a delay between a change made by an
    // access of `changed` (`credited`: not held up) and an access of `next`.
    int64_t Credit(LptAccessKind changed, bool credited, LptAccessKind next) const;

private:
    int64_t CleanMargin(const LptAccessRecord& record) const;
};

// One parallel port's MDIO line, the control object the frame code drives:
// where the port's registers are, how they are reached, and how the cable is
// wired. A back end builds it for each operation from its slot and its cable
// type.
// The line code takes it writable: it keeps the time of the line's last
// change, which paces the next one.
struct LptLine {
    const LptPortAccess* access;
    int32_t ioBase;  // data register; status at + 1, control at + 2
    LptWiring wiring;
    // The reading taken right after the latest register write (the latest
    // change), kLptNoTime before the first: the change reached the wire no
    // later than that. A delayed step waits until a microsecond has passed
    // since it, less what the pacing record credits (LptPacing), so
    // whatever ran in between (a sample, the accesses themselves) counts
    // towards the delay. Dated by the reading before the write instead, an
    // interrupt between that reading and the port instruction would land
    // the change late and shorten the gap after it.
    int64_t changedAt = kLptNoTime;
    LptAccessKind changeKind = LptAccessKind::DataWrite;
    bool changeCredited = false;  // its access showed no hold-up
    // The line's latest counter reading (after its latest access, or the
    // one that ended its latest delay): a delay whose time it already shows
    // up needs no other.
    int64_t readAt = kLptNoTime;
    bool readSinceChange = false;  // a reading other than changedAt's has been taken since
    LptPacing* pacing = nullptr;
};

// A line over raw port I/O.
LptLine LptLineOf(int32_t ioBase, int cableType);

// Sends one bit (any non-zero value is 1) with one clock pulse.
void LptWriteBit(LptLine& line, int bit);

// Clocks one bit in: 0x80 when bit 7 of the sampled register is set, else 0.
uint8_t LptReadBit(LptLine& line);
