// LptDelay against its one microsecond, and a whole read frame over the
// emulated port against its floor of 130 delays (65 clock pulses, two delays
// each in the default wiring), both on the real counter.
//
// Goals: the median delay at least 1 us and at most 1.10 us; the median frame
// at most 1.15 times the floor. Each benchmark reports its ratio to that base
// as the counter "vs_floor"; run with --benchmark_repetitions=N for medians.
#include "emu/lpt/emu_port.h"
#include "emu/phy/register_phy.h"
#include "lpt/lpt_ports.h"
#include "module/device_table.h"
#include "contract/phy_id.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr uint16_t kBase = 0x378;
constexpr double kDelayFloorNs = 1000.0;
constexpr int kDelaysPerReadFrame = 130;

using Clock = std::chrono::steady_clock;

void SetUpPort() {
    static bool done = false;
    if (done) return;
    done = true;
    emu::Lpt().AddPort("LPT1", kBase, emu::Cable::Default);
    ConfigureInterfaces(0, 0, 0, 0, 0, 1);
    LptInit();
}

double Nanoseconds(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::nano>(end - start).count();
}

void BM_LptDelay(benchmark::State& state) {
    SetUpPort();
    double totalNs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        LptDelay();
        const double ns = Nanoseconds(start, Clock::now());
        totalNs += ns;
        state.SetIterationTime(ns * 1e-9);
    }
    state.counters["vs_floor"] = totalNs / static_cast<double>(state.iterations()) / kDelayFloorNs;
}
BENCHMARK(BM_LptDelay)->UseManualTime();

void BM_LptReadFrame(benchmark::State& state) {
    SetUpPort();
    emu::EmuParallelPort& port = *emu::Lpt().ports.front();
    static emu::RegisterPhy phy(VendorIdHigh, static_cast<uint16_t>(VendorIdLow << 10 | 0x090));
    phy.regs[4] = 0xA5C3;
    port.slave.Place(3, &phy);
    LptSlot slot{kBase, 3, 1};
    const BackendHandle handle = reinterpret_cast<BackendHandle>(&slot);
    double totalNs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        port.ClearTrace();  // keeps the trace from growing over the run
        port.slave.frames.clear();
        state.ResumeTiming();
        uint16_t value = 0;
        const auto start = Clock::now();
        LptReadReg(handle, 0, 4, &value);
        const double ns = Nanoseconds(start, Clock::now());
        benchmark::DoNotOptimize(value);
        if (value != 0xA5C3) state.SkipWithError("the frame read a wrong value");
        totalNs += ns;
        state.SetIterationTime(ns * 1e-9);
    }
    state.counters["vs_floor"] =
        totalNs / static_cast<double>(state.iterations()) / (kDelaysPerReadFrame * kDelayFloorNs);
}
BENCHMARK(BM_LptReadFrame)->UseManualTime();

}  // namespace
