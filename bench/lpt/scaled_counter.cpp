// A counter of a chosen frequency that runs on the machine's monotonic time,
// in place of the platform's: QX_BENCH_COUNTER_HZ sets its ticks per second
// (10 MHz when unset). Unlike the tests' virtual clock, which steps on every
// reading, it steps with time, so a busy-wait may start anywhere within a
// tick, as on a real slow counter. Ticks and sleep are the real ones.
#include "platform/counter.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace {

constexpr int64_t kNsPerSecond = 1000000000;
constexpr int64_t kDefaultHz = 10000000;

int64_t Frequency() {
    static const int64_t hz = [] {
        const char* text = std::getenv("QX_BENCH_COUNTER_HZ");
        const long long value = text ? std::atoll(text) : 0;
        return value > 0 ? static_cast<int64_t>(value) : kDefaultHz;
    }();
    return hz;
}

int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

}  // namespace

namespace platform {

int64_t QueryPerformanceFrequency() { return Frequency(); }

int64_t QueryPerformanceCounter() {
    // Whole seconds and the rest apart, so the product can't overflow.
    const int64_t ns = MonotonicNs();
    const int64_t hz = Frequency();
    return ns / kNsPerSecond * hz + ns % kNsPerSecond * hz / kNsPerSecond;
}

uint32_t GetTickCount() { return static_cast<uint32_t>(MonotonicNs() / 1000000); }

void Sleep(uint32_t ms) {
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

}  // namespace platform
