// Per-call timings kept one by one, so a benchmark can report the minimum
// and the median of single calls: on a shared machine the mean mixes in
// every preemption, while the minimum is what the code itself costs and the
// median what a call typically sees.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Nanoseconds(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::nano>(end - start).count();
}

class Samples {
public:
    void Add(double ns) { ns_.push_back(ns); }
    bool empty() const { return ns_.empty(); }
    double Min() const { return *std::min_element(ns_.begin(), ns_.end()); }
    double Median() {
        const auto middle = ns_.begin() + static_cast<std::ptrdiff_t>(ns_.size() / 2);
        std::nth_element(ns_.begin(), middle, ns_.end());
        return *middle;
    }

private:
    std::vector<double> ns_;
};

// The cost of one reading of the clock that times the samples: the median
// gap between two back-to-back readings. A sample taken as now(); call();
// now() carries exactly one such gap on top of the call.
inline double ClockReadingNs() {
    Samples gaps;
    for (int i = 0; i < 100000; ++i) {
        const auto a = Clock::now();
        const auto b = Clock::now();
        gaps.Add(Nanoseconds(a, b));
    }
    return gaps.Median();
}

// Reports min_us and median_us of the samples, each also divided by a floor
// when one is given (min_vs_floor, median_vs_floor).
inline void Report(benchmark::State& state, Samples& samples, double floorNs = 0) {
    if (samples.empty()) return;
    const double min = samples.Min(), median = samples.Median();
    state.counters["min_us"] = min / 1000.0;
    state.counters["median_us"] = median / 1000.0;
    if (floorNs > 0) {
        state.counters["floor_us"] = floorNs / 1000.0;
        state.counters["min_vs_floor"] = min / floorNs;
        state.counters["median_vs_floor"] = median / floorNs;
    }
}

}  // namespace bench
