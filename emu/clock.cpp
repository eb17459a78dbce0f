#include "emu/clock.h"

#include "platform/counter.h"

#include <chrono>

namespace emu {

VirtualClock& Clock() {
    static VirtualClock clock;
    return clock;
}

}  // namespace emu

namespace platform {

int64_t QueryPerformanceFrequency() { return emu::Clock().frequency; }

int64_t QueryPerformanceCounter() {
    emu::VirtualClock& c = emu::Clock();
    ++c.counterReads;
    const int64_t now = c.counter;
    c.counter += c.counterStep;
    return now;
}

uint32_t GetTickCount() {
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
