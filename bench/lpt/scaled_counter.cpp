// A counter of a chosen frequency that runs on the machine's monotonic time,
// in place of the platform's: QX_BENCH_COUNTER_HZ sets its ticks per second
// (10 MHz when unset). Unlike the tests' virtual clock, which steps on every
// reading, it steps with time, so a busy-wait may start anywhere within a
// tick, as on a real slow counter. Ticks and sleep are the real ones.
#include "bench/lpt/counter_hz.h"
#include "platform/counter.h"

#include <cerrno>
#include <ctime>

namespace {

constexpr int64_t kNsPerSecond = 1000000000;

int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

}  // namespace

namespace platform {

int64_t CounterFrequency() { return lptbench::ChosenCounterHz(); }

int64_t CounterNow() {
    // Whole seconds and the rest apart, so the product can't overflow.
    const int64_t ns = MonotonicNs();
    const int64_t hz = lptbench::ChosenCounterHz();
    return ns / kNsPerSecond * hz + ns % kNsPerSecond * hz / kNsPerSecond;
}

uint32_t MillisecondTicks() { return static_cast<uint32_t>(MonotonicNs() / 1000000); }

void Sleep(uint32_t ms) {
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace platform
