// The table's own cost: a configuration run with every back end off, and a
// lookup. Both are fixed static work and allocate nothing.
#include "module/device_table.h"
#include "module/entry_points.h"

#include <benchmark/benchmark.h>

namespace {

void ConfigurationRunEverythingOff(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ConfigureInterfaces(0, 0, 0, 0, 0, 1));
}
BENCHMARK(ConfigurationRunEverythingOff);

void EnumDevicePastTheEnd(benchmark::State& state) {
    ConfigureInterfaces(0, 0, 0, 0, 0, 1);
    for (auto _ : state) benchmark::DoNotOptimize(ModulePhyEnumDevice(0));
}
BENCHMARK(EnumDevicePastTheEnd);

}  // namespace
