// Adapter library calls per bridge register access, with a bridge that
// answers at once: a read and a write should each cost four scans and
// nothing else.
#include "emu/jtag/emu_adapter.h"
#include "jtag/jtag_backend.h"
#include "jtag/jtag_scan.h"

#include <benchmark/benchmark.h>

namespace {

BackendHandle OpenBridge(std::unique_ptr<emu::JtagDevice>& device) {
    device = emu::EightPortDevice(0x1000u | 1u);
    emu::Adapter().Reset();
    emu::Adapter().taps[0] = &device->chip;
    emu::Adapter().open = true;
    JtagTapTable[0] = {1, 8};
    return reinterpret_cast<BackendHandle>(&JtagTapTable[0]);
}

void BM_JtagReadReg(benchmark::State& state) {
    std::unique_ptr<emu::JtagDevice> device;
    const BackendHandle handle = OpenBridge(device);
    uint16_t value = 0;
    size_t calls = 0, reads = 0;
    for (auto _ : state) {
        emu::Adapter().log.clear();
        benchmark::DoNotOptimize(JtagReadReg(handle, 3, 2, &value));
        calls += emu::Adapter().log.size();
        ++reads;
    }
    state.counters["calls_per_read"] = static_cast<double>(calls) / static_cast<double>(reads);
    emu::Adapter().taps[0] = nullptr;
}
BENCHMARK(BM_JtagReadReg);

void BM_JtagWriteReg(benchmark::State& state) {
    std::unique_ptr<emu::JtagDevice> device;
    const BackendHandle handle = OpenBridge(device);
    size_t calls = 0, writes = 0;
    for (auto _ : state) {
        emu::Adapter().log.clear();
        benchmark::DoNotOptimize(JtagWriteReg(handle, 3, 4, 0x01E1));
        calls += emu::Adapter().log.size();
        ++writes;
    }
    state.counters["calls_per_write"] = static_cast<double>(calls) / static_cast<double>(writes);
    emu::Adapter().taps[0] = nullptr;
}
BENCHMARK(BM_JtagWriteReg);

// The memory window: library calls per byte moved.
void BM_JtagReadMem(benchmark::State& state) {
    std::unique_ptr<emu::JtagDevice> device;
    const BackendHandle handle = OpenBridge(device);
    emu::Adapter().logging = false;
    constexpr int kBytes = 64;
    uint8_t buffer[kBytes];
    size_t runs = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(JtagReadMem(handle, 0, 0x100, kBytes, buffer));
        ++runs;
    }
    state.counters["calls_per_byte"] =
        static_cast<double>(emu::Adapter().faults.calls()) / (static_cast<double>(runs) * kBytes);
    emu::Adapter().taps[0] = nullptr;
}
BENCHMARK(BM_JtagReadMem);

}  // namespace
