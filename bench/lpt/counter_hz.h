// The counter rate a benchmark of a chosen counter runs at:
// QX_BENCH_COUNTER_HZ ticks per second, 10 MHz when unset or not a positive
// number.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace lptbench {

inline int64_t ChosenCounterHz() {
    constexpr int64_t kDefaultHz = 10000000;
    static const int64_t hz = [] {
        const char* text = std::getenv("QX_BENCH_COUNTER_HZ");
        const long long value = text ? std::atoll(text) : 0;
        return value > 0 ? static_cast<int64_t>(value) : kDefaultHz;
    }();
    return hz;
}

}  // namespace lptbench
