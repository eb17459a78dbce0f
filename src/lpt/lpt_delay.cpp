#include "lpt/lpt_delay.h"

#include "platform/counter.h"

namespace {

constexpr int64_t kMicrosecondsPerSecond = 1000000;

int64_t counterFrequency = 0;  // ticks per second, as calibration found it

// The first tick of a wait may be all but over when the wait starts, so a
// wait of whole ticks is one tick longer than a microsecond rounded up: never
// shorter than asked, at most one tick more than needed. A counter slower
// than 1 MHz waits two ticks; one that reports no frequency can't be paced
// and doesn't wait.
uint32_t TicksPerDelay(int64_t frequency) {
    if (frequency <= 0) return 0;
    const int64_t ticks = (frequency + kMicrosecondsPerSecond - 1) / kMicrosecondsPerSecond + 1;
    return static_cast<uint32_t>(ticks);
}

// True once `now` is `ticks` or more after `start`: a counter that wraps
// still waits its full count, and a reading that went back waits on.
bool Elapsed(int64_t start, int64_t now, int64_t ticks) { return LptTicksBetween(start, now) >= ticks; }

// Waits until `ticks` have passed since `start`; returns the reading that
// ended the wait, `latest` itself when that one (kLptNoTime: none) already
// shows the time up.
int64_t WaitTicksFrom(int64_t start, int64_t ticks, int64_t latest = kLptNoTime) {
    if (latest != kLptNoTime && Elapsed(start, latest, ticks)) return latest;
    for (;;) {
        const int64_t now = platform::CounterNow();
        if (Elapsed(start, now, ticks)) return now;
    }
}

// A microsecond in 1/kLptSubTicks of a tick, times 10^6 (exact).
int64_t MicrosecondScaled() { return counterFrequency * kLptSubTicks; }

// Whole ticks a wait from the reading after a change must count when the
// accesses around it are known to take `credit` of the microsecond: the
// rest of it, rounded up, and one tick for the rounding of the two readings
// (so no credit gives the whole delay).
int64_t TicksLeft(int64_t credit) {
    if (credit <= 0 || counterFrequency <= 0) return ticksPerMicrosecond;
    if (LptCoversMicrosecond(credit)) return 0;
    const int64_t left = MicrosecondScaled() - credit * kMicrosecondsPerSecond;
    const int64_t scale = kMicrosecondsPerSecond * kLptSubTicks;
    return 1 + (left + scale - 1) / scale;
}

}  // namespace

uint32_t ticksPerMicrosecond = 0;

void LptCalibrateDelay() {
    counterFrequency = platform::CounterFrequency();
    ticksPerMicrosecond = TicksPerDelay(counterFrequency);
}

void LptDelay() { WaitTicksFrom(platform::CounterNow(), ticksPerMicrosecond); }

int64_t LptChangeTime() { return ticksPerMicrosecond == 0 ? kLptNoTime : platform::CounterNow(); }

int64_t LptTicksBetween(int64_t from, int64_t to) {
    return static_cast<int64_t>(static_cast<uint64_t>(to) - static_cast<uint64_t>(from));
}

bool LptCoversMicrosecond(int64_t credit) {
    if (counterFrequency <= 0 || credit <= 0) return false;
    // Compared in the credit's own unit first, so the product can't overflow.
    const int64_t microsecond = (MicrosecondScaled() + kMicrosecondsPerSecond - 1) / kMicrosecondsPerSecond;
    return credit >= microsecond;
}

int64_t LptDelaySince(int64_t changedAt, int64_t latest, int64_t credit) {
    if (changedAt == kLptNoTime) return WaitTicksFrom(platform::CounterNow(), ticksPerMicrosecond);
    return WaitTicksFrom(changedAt, TicksLeft(credit), latest);
}
