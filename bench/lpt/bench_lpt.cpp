// LptDelay against its one microsecond, and whole frames and memory-window
// transfers over the emulated port against the sum of the delays they are
// made of, in each of the three wirings: with no access time, and read frames
// also with each port access taking a microsecond, as on an ISA-attached
// port (the emulated access busy-waits that long on the machine's clock, so
// the pacing meets it on the counter it reads). What the emulator spends on
// an access beyond the modelled microsecond shows in the access time as
// measured, reported beside those frames; bench_lpt_model gives the same
// frames on the virtual clock, where the emulator costs nothing.
//
// Every figure is the minimum and the median of single calls, timed one by
// one; the delay has the cost of one clock reading taken off. The counter is
// the one this binary is linked with: the machine's own (bench_lpt), or one
// of a chosen frequency that runs on the machine's time (bench_lpt_counter,
// QX_BENCH_COUNTER_HZ), which gives the rounding of a slow counter its real
// phase: a delay may start just before the counter steps.
//
// Goals: the minimum delay at least 1 us (never less, or the PHY sees a
// short clock phase) and at most 1.10 us; a read frame at most 1.15 times
// its floor, and at most 1.20 times with a microsecond per access.
//
// Run with QX_EMU_LPT_ACCESS=ppdev, the frames go through the kernel's
// parallel-port devices (Linux's ppdev) over the emulated kernel, each
// request of which also makes one real ioctl that fails at once (on
// /dev/null), so the figures carry the cost of entering the kernel once per
// register access; the frames also report the requests per bit and per
// port access (goal: one request per access).
#include "bench/lpt/frame_bench.h"
#include "bench/samples.h"
#include "lpt/kernel_port_access.h"
#include "lpt/lpt_delay.h"
#include "platform/counter.h"

#include <benchmark/benchmark.h>

#include <array>

namespace {

using namespace lptbench;

void BM_LptDelay(benchmark::State& state) {
    SetUp();
    const double readingNs = bench::ClockReadingNs();
    bench::Samples samples;
    for (auto _ : state) {
        const auto start = bench::Clock::now();
        LptDelay();
        const double ns = bench::Nanoseconds(start, bench::Clock::now());
        samples.Add(ns - readingNs);
        state.SetIterationTime(ns * 1e-9);
    }
    bench::Report(state, samples, kDelayNs);
    state.counters["clock_reading_ns"] = readingNs;
    state.counters["counter_hz"] = static_cast<double>(platform::CounterFrequency());
}
BENCHMARK(BM_LptDelay)->UseManualTime();

// Times `call` once per iteration; `check` runs untimed after it. `bits`:
// the MDIO bits one call clocks, for the per-bit counts (0: none reported).
template <typename Call, typename Check>
void TimeEach(benchmark::State& state, emu::EmuParallelPort& port, double floorNs, double units, Call call,
              Check check, int bits = 0) {
    bench::Samples samples;
    double accesses = 0, requests = 0, calls = 0;
    for (auto _ : state) {
        const uint64_t requestsBefore = emu::Lpt().kernel.ioctls;
        const auto start = bench::Clock::now();
        call();
        const double ns = bench::Nanoseconds(start, bench::Clock::now());
        samples.Add(ns / units);
        state.SetIterationTime(ns * 1e-9);
        if (!check()) {
            state.SkipWithError("the emulated PHY did not see what was sent");
            break;
        }
        requests += static_cast<double>(emu::Lpt().kernel.ioctls - requestsBefore);
        accesses += PortAccesses(port);
        ++calls;
        Forget(port);
    }
    bench::Report(state, samples, floorNs / units);
    if (calls > 0 && bits > 0) state.counters["port_accesses_per_bit"] = accesses / (calls * bits);
    if (calls > 0 && emu::Lpt().kernelDevices && accesses > 0) {
        if (bits > 0) state.counters["ioctls_per_bit"] = requests / (calls * bits);
        state.counters["ioctls_per_access"] = requests / accesses;
    }
}

void BM_LptReadFrame(benchmark::State& state) {
    const WiringRun run = RunOf(SetUp(), state.range(0), false);
    const BackendHandle handle = Open(run);
    if (handle == 0) return state.SkipWithError("no PHY found on the emulated port");
    uint16_t value = 0;
    TimeEach(
        state, run.port, ReadFrameFloorNs(run.wiring), 1,
        [&] { LptReadReg(handle, 0, kReadRegister, &value); }, [&] { return value == kReadValue; },
        kReadFrameBitsSent + kReadFrameBitsRead);
}
BENCHMARK(BM_LptReadFrame)->ArgName("wiring")->DenseRange(1, 3)->UseManualTime();

// What one access to LPT`lpt` costs as the line sees it, from its call to
// its return: the median over batches of writes to the port's ECR, a
// register no cable listens to. The modelled microsecond plus what the
// emulator and the call itself add; that sum is the access a frame pays.
double MeasuredAccessNs(int lpt, uint16_t base) {
    constexpr int kBatch = 1000;
    const LptPortAccess& access = *LptAccessOf(lpt);
    const uint16_t ecr = static_cast<uint16_t>(base + 0x402);
    bench::Samples batches;
    for (int round = 0; round < 21; ++round) {
        const auto start = bench::Clock::now();
        for (int k = 0; k < kBatch; ++k) access.writeByte(ecr, 0x20);
        batches.Add(bench::Nanoseconds(start, bench::Clock::now()) / kBatch);
    }
    return batches.Median();
}

// A microsecond per access, as long as the delay: the waits can hide behind
// the accesses, but no frame can be quicker than its accesses one after the
// other (wiring 3 samples with five of them per read bit). That floor, with
// the access as measured, is reported beside the delays' own: the frame
// over it is what the line adds of its own.
void BM_LptReadFrameSlowPort(benchmark::State& state) {
    const WiringRun run = RunOf(SetUp(), state.range(0), true);
    const BackendHandle handle = Open(run);
    if (handle == 0) return state.SkipWithError("no PHY found on the emulated port");
    const double accessNs = MeasuredAccessNs(run.lpt, run.wiring.slowBase);
    Forget(run.port);
    uint16_t value = 0;
    constexpr int bits = kReadFrameBitsSent + kReadFrameBitsRead;
    TimeEach(
        state, run.port, ReadFrameFloorNs(run.wiring), 1,
        [&] { LptReadReg(handle, 0, kReadRegister, &value); }, [&] { return value == kReadValue; }, bits);
    state.counters["access_us"] = static_cast<double>(kSlowAccessPicos) / 1e6;
    state.counters["measured_access_us"] = accessNs / 1000.0;
    if (state.counters.count("median_us") != 0 && state.counters.count("port_accesses_per_bit") != 0) {
        const double accessFloorUs = state.counters["port_accesses_per_bit"] * bits * accessNs / 1000.0;
        state.counters["access_floor_us"] = accessFloorUs;
        state.counters["median_vs_access_floor"] = state.counters["median_us"] / accessFloorUs;
    }
}
BENCHMARK(BM_LptReadFrameSlowPort)->ArgName("wiring")->DenseRange(1, 3)->UseManualTime();

void BM_LptWriteFrame(benchmark::State& state) {
    const WiringRun run = RunOf(SetUp(), state.range(0), false);
    const BackendHandle handle = Open(run);
    if (handle == 0) return state.SkipWithError("no PHY found on the emulated port");
    uint16_t value = 0;
    TimeEach(
        state, run.port, WriteFrameFloorNs(run.wiring), 1,
        [&] { LptWriteReg(handle, 0, kWriteRegister, ++value); },
        [&] { return run.phy.regs[kWriteRegister] == value; }, kWriteFrameBitsSent);
}
BENCHMARK(BM_LptWriteFrame)->ArgName("wiring")->DenseRange(1, 3)->UseManualTime();

// Memory-window transfers, reported per byte: the floor per byte is the
// transfer's floor over its bytes, so the fixed four register accesses of
// the window weigh in as they do for a script's transfer of this size.
// One transfer each round, in the direction `write` says; a round counts
// only when the PHY saw the whole window (the bytes and its four fixed
// register accesses).
void MemTransfer(benchmark::State& state, bool write) {
    const WiringRun run = RunOf(SetUp(), state.range(0), false);
    const BackendHandle handle = Open(run);
    if (handle == 0) return state.SkipWithError("no PHY found on the emulated port");
    std::array<uint8_t, kMemBytes> buffer{};
    for (size_t k = 0; k < buffer.size(); ++k) buffer[k] = static_cast<uint8_t>(k * 7);
    const double floorNs = write ? MemWriteFloorNs(run.wiring, kMemBytes) : MemReadFloorNs(run.wiring, kMemBytes);
    unsigned frames = run.phy.reads + run.phy.writes;
    TimeEach(
        state, run.port, floorNs, kMemBytes,
        [&] {
            if (write)
                LptWriteMem(handle, 0, kMemAddress, kMemBytes, buffer.data());
            else
                LptReadMem(handle, 0, kMemAddress, kMemBytes, buffer.data());
        },
        [&] {
            const unsigned now = run.phy.reads + run.phy.writes;
            const bool whole = now - frames == kMemBytes + 4;
            frames = now;
            return whole;
        });
    state.counters["bytes"] = kMemBytes;
}

void BM_LptReadMem(benchmark::State& state) { MemTransfer(state, false); }
BENCHMARK(BM_LptReadMem)->ArgName("wiring")->DenseRange(1, 3)->UseManualTime();

void BM_LptWriteMem(benchmark::State& state) { MemTransfer(state, true); }
BENCHMARK(BM_LptWriteMem)->ArgName("wiring")->DenseRange(1, 3)->UseManualTime();

}  // namespace
