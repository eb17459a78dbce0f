// The table's own cost: a configuration run with every back end off, one with
// simulation on (the simulated bus listed into the table), and lookups. All of
// it is fixed static work and allocates nothing.
#include "module/device_table.h"
#include "module/entry_points.h"

#include <benchmark/benchmark.h>

namespace {

void ConfigurationRunEverythingOff(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ConfigureInterfaces(0, 0, 0, 0, 0, 1));
}
BENCHMARK(ConfigurationRunEverythingOff);

void ConfigurationRunSimulationOn(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ConfigureInterfaces(1, 0, 0, 0, 0, 1));
    state.counters["devices"] = DeviceTable.deviceCount;
    if (DeviceTable.deviceCount == 0) state.SkipWithError("simulation listed no device");
}
BENCHMARK(ConfigurationRunSimulationOn);

void EnumDevicePastTheEnd(benchmark::State& state) {
    ConfigureInterfaces(0, 0, 0, 0, 0, 1);
    for (auto _ : state) benchmark::DoNotOptimize(ModulePhyEnumDevice(0));
}
BENCHMARK(EnumDevicePastTheEnd);

// A script's listing after a simulated run: every row, then the end.
void EnumDeviceSimulatedList(benchmark::State& state) {
    ConfigureInterfaces(1, 0, 0, 0, 0, 1);
    const int rows = static_cast<int>(DeviceTable.deviceCount);
    for (auto _ : state) {
        for (int i = 0; i <= rows; ++i) benchmark::DoNotOptimize(ModulePhyEnumDevice(i));
    }
    state.counters["devices"] = rows;
}
BENCHMARK(EnumDeviceSimulatedList);

}  // namespace
