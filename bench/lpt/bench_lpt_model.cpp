// Read frames on the virtual clock, where a port access and a counter
// reading each take a set time and nothing else takes any: a frame's time
// is what the line's waits and accesses add up to, the same on every machine
// and free of what the emulator itself costs. Google Benchmark's manual time
// is that virtual time.
//
// The counter runs at QX_BENCH_COUNTER_HZ (10 MHz, the usual Windows rate,
// when unset) on continuous time, so its readings fall at every phase of a
// tick, and each reading takes 25 ns. Each wiring runs with free accesses and
// with a microsecond per access, as on an ISA-attached port, and on ports of
// mixed access costs (BM_LptModelMixedCosts). Goals as for the real-time
// frames: at most 1.15 times the delays' floor with free accesses, at most
// 1.20 with a microsecond per access (wiring 3, whose accesses alone take
// more, within 1.05 of them).
#include "bench/lpt/counter_hz.h"
#include "bench/lpt/frame_bench.h"
#include "bench/samples.h"
#include "emu/lpt/trace_gaps.h"

#include <benchmark/benchmark.h>

namespace {

using namespace lptbench;

constexpr int64_t kReadingPicos = 25000;
Bench& ModelSetUp() {
    static Bench& bench = [&]() -> Bench& {
        emu::VirtualClock& clock = emu::Clock();
        clock.frequency = ChosenCounterHz();
        clock.picosPerRead = kReadingPicos;
        clock.picos = 0;
        return SetUp();
    }();
    return bench;
}

// range(0): the wiring; range(1): 0 for free accesses, 1 for a microsecond each.
void BM_LptModelReadFrame(benchmark::State& state) {
    const bool slow = state.range(1) != 0;
    const WiringRun run = RunOf(ModelSetUp(), state.range(0), slow);
    const BackendHandle handle = Open(run);
    if (handle == 0) return state.SkipWithError("no PHY found on the emulated port");
    emu::VirtualClock& clock = emu::Clock();
    bench::Samples samples;
    uint16_t value = 0;
    double accesses = 0;
    for (auto _ : state) {
        const int64_t start = clock.picos;
        LptReadReg(handle, 0, kReadRegister, &value);
        const double ns = static_cast<double>(clock.picos - start) / 1000.0;
        samples.Add(ns);
        state.SetIterationTime(ns * 1e-9);
        if (value != kReadValue) {
            state.SkipWithError("the emulated PHY did not see what was sent");
            break;
        }
        if (accesses == 0) accesses = PortAccesses(run.port);
        Forget(run.port);
    }
    bench::Report(state, samples, ReadFrameFloorNs(run.wiring));
    state.counters["access_us"] = slow ? static_cast<double>(kSlowAccessPicos) / 1e6 : 0.0;
    // No frame is quicker than its accesses one after the other.
    state.counters["access_floor_us"] = accesses * state.counters["access_us"];
    state.counters["reading_ns"] = static_cast<double>(kReadingPicos) / 1000.0;
    state.counters["counter_hz"] = static_cast<double>(clock.frequency);
}
BENCHMARK(BM_LptModelReadFrame)->ArgNames({"wiring", "slow"})->ArgsProduct({{1, 2, 3}, {0, 1}})->UseManualTime();

// Read frames, each followed by a write frame, on a port of mixed access
// costs (bench/lpt/frame_bench.h), with every counter reading taking its
// count anywhere within its 25 ns: the shortest gap before a delayed
// change and before a delayed sample over every frame of the run, which
// the line promises never to be under a microsecond, and the read frame's
// time over the delays' floor and over its accesses alone (hold-ups
// included: the time the port itself was busy).
// range(0): the wiring; range(1): 0 for changes landing as their cycle
// begins, 1 as it ends.
void BM_LptModelMixedCosts(benchmark::State& state) {
    const WiringRun run = MixedRunOf(ModelSetUp(), state.range(0), static_cast<int>(state.range(1)));
    emu::VirtualClock& clock = emu::Clock();
    clock.readJitterPicos = kReadingPicos;
    const BackendHandle handle = Open(run);
    if (handle == 0) {
        clock.readJitterPicos = 0;
        return state.SkipWithError("no PHY found on the emulated port");
    }
    bench::Samples samples, overAccesses;
    emu::TraceGaps all;
    all.changes = all.samples = 0;
    uint16_t value = 0;
    for (auto _ : state) {
        const int64_t start = clock.picos, busy = run.port.busyPicos;
        LptReadReg(handle, 0, kReadRegister, &value);
        const double ns = static_cast<double>(clock.picos - start) / 1000.0;
        samples.Add(ns);
        overAccesses.Add(ns * 1000.0 / static_cast<double>(run.port.busyPicos - busy));
        state.SetIterationTime(ns * 1e-9);
        LptWriteReg(handle, 0, kWriteRegister, 0x1234);
        const emu::TraceGaps gaps = emu::MeasureTraceGaps(run.port.Trace(), run.port.cable);
        Forget(run.port);
        if (value != kReadValue || run.phy.regs[kWriteRegister] != 0x1234 || !gaps.parsed) {
            state.SkipWithError("the emulated PHY did not see what was sent");
            break;
        }
        all.changes += gaps.changes;
        all.samples += gaps.samples;
        if (gaps.shortestBeforeChange < all.shortestBeforeChange) all.shortestBeforeChange = gaps.shortestBeforeChange;
        if (gaps.shortestBeforeSample < all.shortestBeforeSample) all.shortestBeforeSample = gaps.shortestBeforeSample;
    }
    clock.readJitterPicos = 0;
    bench::Report(state, samples, ReadFrameFloorNs(run.wiring));
    if (!overAccesses.empty()) state.counters["median_vs_access_floor"] = overAccesses.Median();
    state.counters["delayed_changes"] = all.changes;
    state.counters["delayed_samples"] = all.samples;
    if (all.changes > 0) state.counters["shortest_gap_before_change_us"] = all.shortestBeforeChange / 1e6;
    if (all.samples > 0) state.counters["shortest_gap_before_sample_us"] = all.shortestBeforeSample / 1e6;
    state.counters["counter_hz"] = static_cast<double>(clock.frequency);
}
BENCHMARK(BM_LptModelMixedCosts)
    ->ArgNames({"wiring", "landing"})
    ->ArgsProduct({{1, 2, 3}, {0, 1}})
    ->UseManualTime();

}  // namespace
