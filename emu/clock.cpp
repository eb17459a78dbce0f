#include "emu/clock.h"

#include "platform/counter.h"

#include <chrono>

namespace emu {

namespace {

// The whole ticks of a counter of `frequency` in `picos` of time (not
// negative), exact however long the time: seconds, microseconds and the
// picoseconds left are multiplied apart, so no product exceeds 64 bits.
int64_t TicksAt(int64_t picos, int64_t frequency) {
    constexpr int64_t kPerSecond = 1000000000000, kPerMicrosecond = 1000000;
    const int64_t seconds = picos / kPerSecond, rest = picos % kPerSecond;
    const int64_t micros = rest / kPerMicrosecond * frequency;  // ticks times 10^6
    const int64_t sub = rest % kPerMicrosecond * frequency;     // ticks times 10^12
    return seconds * frequency + micros / kPerMicrosecond +
           (micros % kPerMicrosecond * kPerMicrosecond + sub) / kPerSecond;
}

int64_t Wrapped(int64_t value, int64_t step) {
    return static_cast<int64_t>(static_cast<uint64_t>(value) + static_cast<uint64_t>(step));
}

// Where within a reading of `c` its count is taken.
int64_t JitterPicos(VirtualClock& c) {
    const int64_t most = c.readJitterPicos < c.picosPerRead ? c.readJitterPicos : c.picosPerRead;
    if (most <= 0) return 0;
    c.jitterState = c.jitterState * 6364136223846793005u + 1442695040888963407u;
    return static_cast<int64_t>((c.jitterState >> 33) % static_cast<uint64_t>(most + 1));
}

}  // namespace

VirtualClock& Clock() {
    static VirtualClock clock;
    return clock;
}

void PassTime(int64_t picos) {
    VirtualClock& c = Clock();
    if (picos <= 0) return;
    if (c.picosPerRead > 0) {
        c.picos += picos;
    } else if (c.frequency > 0) {
        c.counter = Wrapped(c.counter, TicksAt(picos, c.frequency));
    }
}

int64_t BusCycleStart() { return 0; }

void BusCycleEnd(int64_t, int64_t picos) { PassTime(picos); }

}  // namespace emu

namespace platform {

int64_t CounterFrequency() { return emu::Clock().frequency; }

int64_t CounterNow() {
    emu::VirtualClock& c = emu::Clock();
    ++c.counterReads;
    if (c.picosPerRead > 0) {
        c.lastReadPicos = c.picos + emu::JitterPicos(c);
        c.counter = emu::TicksAt(c.lastReadPicos, c.frequency);
        c.picos += c.picosPerRead;
        return c.counter;
    }
    const int64_t now = c.counter;
    c.counter = emu::Wrapped(c.counter, c.counterStep);
    return now;
}

uint32_t MillisecondTicks() {
    emu::VirtualClock& c = emu::Clock();
    ++c.tickReads;
    if (c.realTicks) {
        const auto since = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
    }
    const uint32_t now = c.ticks;
    c.ticks += c.tickStep;
    return now;
}

void Sleep(uint32_t ms) {
    emu::VirtualClock& c = emu::Clock();
    ++c.sleeps;
    c.sleptMs += ms;
    c.ticks += ms;
}

}  // namespace platform
