// LptDelay against its one microsecond, and whole frames and memory-window
// transfers over the emulated port against the sum of the delays they are
// made of, in each of the three wirings: with no access time, and read frames
// also with each port access taking a microsecond, as on an ISA-attached
// port (the emulated access busy-waits that long on the machine's clock, so
// the pacing meets it on the counter it reads).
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
#include "bench/samples.h"
#include "contract/phy_id.h"
#include "emu/lpt/emu_port.h"
#include "emu/phy/register_phy.h"
#include "lpt/lpt_backend.h"
#include "module/device_table.h"
#include "platform/counter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>

namespace {

constexpr double kDelayNs = 1000.0;

// One emulated port per wiring, so each wiring's frames meet a cable that
// decodes them. Wiring w sits on LPTw.
struct WiringPort {
    int cableType;
    const char* name;
    uint16_t base;
    // LptDelays per bit sent and per bit read, as the wiring's line steps
    // have them: cable 2 clocks on the control register and needs a third
    // delay to set the data between the two clock edges.
    int delaysPerWrittenBit;
    int delaysPerReadBit;
};

constexpr std::array<WiringPort, 3> kWirings = {{
    {1, "LPT1", 0x378, 2, 2},
    {2, "LPT2", 0x278, 3, 2},
    {3, "LPT3", 0x3BC, 2, 2},
}};

// A read frame sends 49 bits (33 preamble, 14 header, one turnaround, one
// idle) and reads 16; a write frame sends 66 (33 preamble, 32, one idle).
constexpr int kReadFrameBitsSent = 49;
constexpr int kReadFrameBitsRead = 16;
constexpr int kWriteFrameBitsSent = 66;

double ReadFrameFloorNs(const WiringPort& w) {
    return (kReadFrameBitsSent * w.delaysPerWrittenBit + kReadFrameBitsRead * w.delaysPerReadBit) * kDelayNs;
}
double WriteFrameFloorNs(const WiringPort& w) { return kWriteFrameBitsSent * w.delaysPerWrittenBit * kDelayNs; }

// A window transfer of n bytes: a read of register 22, writes of 22 and 30,
// n accesses of register 29, and the write that restores 22.
double MemReadFloorNs(const WiringPort& w, int n) {
    return (n + 1) * ReadFrameFloorNs(w) + 3 * WriteFrameFloorNs(w);
}
double MemWriteFloorNs(const WiringPort& w, int n) {
    return ReadFrameFloorNs(w) + (n + 3) * WriteFrameFloorNs(w);
}

constexpr int kPhyAddress = 3;
constexpr int kReadRegister = 4;
constexpr uint16_t kReadValue = 0xA5C3;
constexpr int kWriteRegister = 9;
constexpr int kMemBytes = 64;
constexpr int kMemAddress = 0x0100;

struct Bench {
    emu::EmuParallelPort* port[kWirings.size()];
    std::unique_ptr<emu::RegisterPhy> phy[kWirings.size()];
};

Bench& SetUp() {
    static Bench bench = [] {
        Bench b{};
        for (size_t i = 0; i < kWirings.size(); ++i) {
            const WiringPort& w = kWirings[i];
            b.port[i] = &emu::Lpt().AddPort(w.name, w.base, static_cast<emu::Cable>(w.cableType));
            // Model 9: a one-port chip.
            b.phy[i] = std::make_unique<emu::RegisterPhy>(VendorIdHigh, static_cast<uint16_t>(VendorIdLow << 10 | 0x090));
            b.phy[i]->regs[kReadRegister] = kReadValue;
            b.port[i]->slave.Place(kPhyAddress, b.phy[i].get());
        }
        if (emu::Lpt().kernelDevices) {
            emu::Lpt().kernel.log = false;
            emu::Lpt().kernelSyscallCost = true;
        }
        LptInit();
        return b;
    }();
    return bench;
}

// Keeps the port's trace and the slave's frame log from growing over a run;
// done between timed calls.
void Forget(emu::EmuParallelPort& port) {
    port.ClearTrace();
    port.slave.frames.clear();
}

// Selects the wiring the way a script does, and finds the PHY on its port
// the way the configuration run does; the back end's handle for it.
BackendHandle Open(const WiringPort& w, emu::EmuParallelPort& port) {
    ConfigureInterfaces(0, 0, 1u << (w.cableType - 1), 0, 0, w.cableType);
    BackendHandle handle = 0;
    int type = 0, address = 0, ports = 0;
    if (LptEnumerate(w.cableType, 0, &handle, &type, &address, &ports) != kEnumDevice) return 0;
    Forget(port);
    return handle;
}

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

// Register accesses the port saw since the last Forget.
double PortAccesses(emu::EmuParallelPort& port) {
    double accesses = 0;
    for (const emu::PortEvent& e : port.Trace()) accesses += e.kind != emu::PortEvent::Delay ? 1 : 0;
    return accesses;
}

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
    Bench& b = SetUp();
    const size_t i = static_cast<size_t>(state.range(0)) - 1;
    const BackendHandle handle = Open(kWirings[i], *b.port[i]);
    if (handle == 0) return state.SkipWithError("no PHY found on the emulated port");
    uint16_t value = 0;
    TimeEach(
        state, *b.port[i], ReadFrameFloorNs(kWirings[i]), 1,
        [&] { LptReadReg(handle, 0, kReadRegister, &value); }, [&] { return value == kReadValue; },
        kReadFrameBitsSent + kReadFrameBitsRead);
}
BENCHMARK(BM_LptReadFrame)->ArgName("wiring")->DenseRange(1, 3)->UseManualTime();

constexpr int64_t kSlowAccessPicos = 1000000;  // 1 us per in or out

void BM_LptReadFrameSlowPort(benchmark::State& state) {
    Bench& b = SetUp();
    const size_t i = static_cast<size_t>(state.range(0)) - 1;
    const BackendHandle handle = Open(kWirings[i], *b.port[i]);
    if (handle == 0) return state.SkipWithError("no PHY found on the emulated port");
    uint16_t value = 0;
    b.port[i]->accessPicos = kSlowAccessPicos;
    TimeEach(
        state, *b.port[i], ReadFrameFloorNs(kWirings[i]), 1,
        [&] { LptReadReg(handle, 0, kReadRegister, &value); }, [&] { return value == kReadValue; });
    b.port[i]->accessPicos = 0;
    state.counters["access_us"] = static_cast<double>(kSlowAccessPicos) / 1e6;
    // The line dates a change after its access has returned, so every delayed
    // access adds its own time to its delay: against that floor the pacing
    // itself is measured.
    if (state.counters.count("median_us") != 0) {
        const double delays = ReadFrameFloorNs(kWirings[i]) / kDelayNs;
        const double pacedFloorUs = delays * (kDelayNs + static_cast<double>(kSlowAccessPicos) / 1000.0) / 1000.0;
        state.counters["paced_floor_us"] = pacedFloorUs;
        state.counters["median_vs_paced_floor"] = state.counters["median_us"] / pacedFloorUs;
    }
}
BENCHMARK(BM_LptReadFrameSlowPort)->ArgName("wiring")->DenseRange(1, 3)->UseManualTime();

void BM_LptWriteFrame(benchmark::State& state) {
    Bench& b = SetUp();
    const size_t i = static_cast<size_t>(state.range(0)) - 1;
    const BackendHandle handle = Open(kWirings[i], *b.port[i]);
    if (handle == 0) return state.SkipWithError("no PHY found on the emulated port");
    uint16_t value = 0;
    TimeEach(
        state, *b.port[i], WriteFrameFloorNs(kWirings[i]), 1,
        [&] { LptWriteReg(handle, 0, kWriteRegister, ++value); },
        [&] { return b.phy[i]->regs[kWriteRegister] == value; }, kWriteFrameBitsSent);
}
BENCHMARK(BM_LptWriteFrame)->ArgName("wiring")->DenseRange(1, 3)->UseManualTime();

// Memory-window transfers, reported per byte: the floor per byte is the
// transfer's floor over its bytes, so the fixed four register accesses of
// the window weigh in as they do for a script's transfer of this size.
// One transfer each round, in the direction `write` says; a round counts
// only when the PHY saw the whole window (the bytes and its four fixed
// register accesses).
void MemTransfer(benchmark::State& state, bool write) {
    Bench& b = SetUp();
    const size_t i = static_cast<size_t>(state.range(0)) - 1;
    const BackendHandle handle = Open(kWirings[i], *b.port[i]);
    if (handle == 0) return state.SkipWithError("no PHY found on the emulated port");
    std::array<uint8_t, kMemBytes> buffer{};
    for (size_t k = 0; k < buffer.size(); ++k) buffer[k] = static_cast<uint8_t>(k * 7);
    const double floorNs = write ? MemWriteFloorNs(kWirings[i], kMemBytes) : MemReadFloorNs(kWirings[i], kMemBytes);
    unsigned frames = b.phy[i]->reads + b.phy[i]->writes;
    TimeEach(
        state, *b.port[i], floorNs, kMemBytes,
        [&] {
            if (write)
                LptWriteMem(handle, 0, kMemAddress, kMemBytes, buffer.data());
            else
                LptReadMem(handle, 0, kMemAddress, kMemBytes, buffer.data());
        },
        [&] {
            const unsigned now = b.phy[i]->reads + b.phy[i]->writes;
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
