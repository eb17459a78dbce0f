// USB bulk transfers (ftdi_write_data and ftdi_read_data calls) per bridge
// register access and per memory-window byte over an emulated FT2232H, with
// a bridge that answers at once, and the bytes each transfer carries. Goal:
// at most 2 transfers per register read and write, 2 per memory byte.
#include "emu/ftdi/emu_ftdi.h"
#include "emu/jtag/emu_adapter.h"
#include "jtag/adapters/mpsse_adapter.h"
#include "jtag/jtag_backend.h"
#include "jtag/jtag_scan.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>

namespace {

BackendHandle OpenBridge(std::unique_ptr<emu::JtagDevice>& device) {
    device = emu::EightPortDevice(0x1000u | 1u);
    emu::Adapter().Reset();
    emu::Adapter().logging = false;
    emu::FtdiBus& bus = emu::Ftdi();
    bus.Reset();
    bus.Add(0x6010, 1, {1}).interfaces[0].chip = &device->chip;
    JtagTapTable[0] = {1, 8, &kMpsseAdapter};
    kMpsseAdapter.open(1);
    kMpsseAdapter.reset(1);
    return reinterpret_cast<BackendHandle>(&JtagTapTable[0]);
}

// Runs `access` per iteration and reports transfers per `unit` of it.
void Measure(benchmark::State& state, const char* key, double units, const std::function<void(BackendHandle)>& access) {
    std::unique_ptr<emu::JtagDevice> device;
    const BackendHandle handle = OpenBridge(device);
    emu::FtdiBus& bus = emu::Ftdi();
    bus.ResetCounts();
    size_t runs = 0;
    for (auto _ : state) {
        access(handle);
        ++runs;
    }
    const double transfers = static_cast<double>(bus.writes + bus.reads);
    state.counters[key] = transfers / (static_cast<double>(runs) * units);
    state.counters["writes_per_run"] = static_cast<double>(bus.writes) / static_cast<double>(runs);
    state.counters["reads_per_run"] = static_cast<double>(bus.reads) / static_cast<double>(runs);
    state.counters["bytes_per_write"] = static_cast<double>(bus.bytesWritten) / static_cast<double>(bus.writes);
    state.counters["bytes_per_read"] = static_cast<double>(bus.bytesRead) / static_cast<double>(bus.reads);
    bus.Reset();
}

void BM_MpsseReadReg(benchmark::State& state) {
    Measure(state, "transfers_per_read", 1, [](BackendHandle h) {
        uint16_t value = 0;
        benchmark::DoNotOptimize(JtagReadReg(h, 3, 2, &value));
    });
}
BENCHMARK(BM_MpsseReadReg);

void BM_MpsseWriteReg(benchmark::State& state) {
    Measure(state, "transfers_per_write", 1,
            [](BackendHandle h) { benchmark::DoNotOptimize(JtagWriteReg(h, 3, 4, 0x01E1)); });
}
BENCHMARK(BM_MpsseWriteReg);

constexpr int kWindowBytes = 64;

void BM_MpsseReadMem(benchmark::State& state) {
    Measure(state, "transfers_per_byte", kWindowBytes, [](BackendHandle h) {
        uint8_t buffer[kWindowBytes];
        benchmark::DoNotOptimize(JtagReadMem(h, 0, 0x100, kWindowBytes, buffer));
    });
}
BENCHMARK(BM_MpsseReadMem);

void BM_MpsseWriteMem(benchmark::State& state) {
    Measure(state, "transfers_per_byte", kWindowBytes, [](BackendHandle h) {
        const uint8_t buffer[kWindowBytes] = {};
        benchmark::DoNotOptimize(JtagWriteMem(h, 0, 0x100, kWindowBytes, buffer));
    });
}
BENCHMARK(BM_MpsseWriteMem);

}  // namespace
