#include "emu/clock.h"

#include "platform/counter.h"

#include <chrono>

namespace emu {

VirtualClock& Clock() {
    static VirtualClock clock;
    return clock;
}

void PassTime(int64_t picos) {
    constexpr int64_t kPicosPerSecond = 1000000000000;
    VirtualClock& c = Clock();
    if (picos <= 0) return;
    if (c.picosPerRead > 0) {
        c.picos += picos;
    } else if (c.frequency > 0) {
        c.counter += picos * c.frequency / kPicosPerSecond;
    }
}

}  // namespace emu

namespace platform {

int64_t CounterFrequency() { return emu::Clock().frequency; }

int64_t CounterNow() {
    emu::VirtualClock& c = emu::Clock();
    ++c.counterReads;
    if (c.picosPerRead > 0) {
        constexpr int64_t kPicosPerSecond = 1000000000000;
        c.lastReadPicos = c.picos;
        c.counter = c.picos * c.frequency / kPicosPerSecond;
        c.picos += c.picosPerRead;
        return c.counter;
    }
    const int64_t now = c.counter;
    c.counter += c.counterStep;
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
