// Port discovery, the port map and the delay's calibration. Discovery and
// calibration run once per process, so each case sets the emulated machine up
// before its first LptInit.
#include "emu/clock.h"
#include "emu/lpt/emu_port.h"
#include "lpt/lpt_ports.h"
#include "lpt_fixture.h"
#include "module/entry_points.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct NameCase {
    const char* name;
    int lpt;
};

class PortName : public ::testing::TestWithParam<NameCase> {};

TEST_P(PortName, ReadsTheNumberByAtoiRules) {
    EXPECT_EQ(LptPortNumberFromName(GetParam().name), GetParam().lpt) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Names, PortName,
                         ::testing::Values(NameCase{"LPT1", 1}, NameCase{"LPT16", 16}, NameCase{"lpt2", 2},
                                           NameCase{"LpT4", 4}, NameCase{"LPT3x", 3}, NameCase{"LPT 5", 5},
                                           NameCase{"LPT+6", 6}, NameCase{"LPT007", 7}, NameCase{"LPT0", 0},
                                           NameCase{"LPT17", 0}, NameCase{"LPT-1", 0}, NameCase{"LPT", 0},
                                           NameCase{"LPTX", 0}, NameCase{"COM1", 0}, NameCase{"LP", 0},
                                           NameCase{"", 0}, NameCase{" LPT1", 0},
                                           NameCase{"LPT99999999999999999999999", 0},
                                           NameCase{"LPT4294967297", 0}));

// The names above, as discovery meets them: only lpt2 and LPT3x are recorded.
TEST(LptDiscovery, RecordsOnlyAcceptedNamesInEverySlotOfTheRow) {
    emu::EmuLpt& lpt = emu::Lpt();
    for (const char* name : {"LPT0", "LPT17", "LPT", "LPTX", "COM1"}) lpt.devices.push_back({name, 0x100});
    lpt.devices.push_back({"lpt2", 0x278});
    lpt.devices.push_back({"LPT3x", 0x3BC});

    EXPECT_EQ(LptInit(), 0x6u);
    for (const LptSlot& slot : LptPortTable[1]) EXPECT_EQ(slot.ioBase, 0x278);
    for (const LptSlot& slot : LptPortTable[2]) EXPECT_EQ(slot.ioBase, 0x3BC);
    for (int row : {0, 3, 15}) {
        EXPECT_EQ(LptPortTable[row][0].ioBase, -1) << row;
        EXPECT_EQ(LptPortTable[row][30].portCount, -1) << row;
    }
}

TEST(LptDiscovery, LaterDeviceWithTheSameNumberWins) {
    emu::Lpt().devices = {{"LPT1", 0x378}, {"LPT1", 0x3BC}};
    EXPECT_EQ(LptInit(), 0x1u);
    EXPECT_EQ(LptPortTable[0][0].ioBase, 0x3BC);
    EXPECT_EQ(LptPortTable[0][30].ioBase, 0x3BC);
}

// Raw port I/O must never be pointed at a port without an I/O base of its
// own; through the kernel's device such a port (a USB adapter) is usable.
TEST(LptDiscovery, DeviceWithoutAnIoResourceIsNotRecordedForRawPortIo) {
    emu::Lpt().devices = {{"LPT1", 0x378, false}};
    EXPECT_EQ(LptInit(), lpttest::KernelPath() ? 0x1u : 0u);
    if (lpttest::KernelPath()) {
        EXPECT_EQ(LptPortTable[0][0].ioBase, 0);
    }
}

struct MapCase {
    std::vector<std::string> names;
    uint32_t map;
};

class PortMap : public ::testing::TestWithParam<MapCase> {};

TEST_P(PortMap, BitNMinusOneStandsForLptN) {
    uint32_t base = 0x200;
    for (const std::string& name : GetParam().names) emu::Lpt().devices.push_back({name, base += 0x10});
    EXPECT_EQ(ModuleGetLptPortMap(), static_cast<long>(GetParam().map));
}

INSTANTIATE_TEST_SUITE_P(Maps, PortMap,
                         ::testing::Values(MapCase{{}, 0x0}, MapCase{{"LPT1", "LPT3"}, 0x5},
                                           MapCase{{"LPT16"}, 0x8000}));

TEST(LptDiscovery, RunsOnceWhicheverCallComesFirst) {
    emu::EmuLpt& lpt = emu::Lpt();
    lpt.devices = {{"LPT1", 0x378}};
    EXPECT_EQ(ModuleGetLptPortMap(), 0x1);
    lpt.devices.push_back({"LPT2", 0x278});  // added after discovery: never seen
    BackendHandle handle = 0;
    int type = 0, address = 0, ports = 0;
    EXPECT_EQ(LptEnumerate(2, 0, &handle, &type, &address, &ports), kEnumNothingHere);
    EXPECT_EQ(ModuleGetLptPortMap(), 0x1);
    // The kernel's devices are listed by opening each once.
    EXPECT_EQ(lpttest::KernelPath() ? lpt.kernel.opens : lpt.discoveryRuns, 1u);
}

struct TicksCase {
    int64_t frequency;
    uint32_t ticks;
};

class Calibration : public ::testing::TestWithParam<TicksCase> {};

// A microsecond's worth rounded up, plus one tick for the start tick's phase;
// the low 32 bits are kept.
TEST_P(Calibration, RoundsUpAndAddsOneTick) {
    EXPECT_EQ(ticksPerMicrosecond, 0u);
    emu::Clock().frequency = GetParam().frequency;
    LptInit();
    EXPECT_EQ(ticksPerMicrosecond, GetParam().ticks);
}

INSTANTIATE_TEST_SUITE_P(Frequencies, Calibration,
                         ::testing::Values(TicksCase{3579545, 5}, TicksCase{10000000, 11},
                                           TicksCase{14318180, 16}, TicksCase{2400000000, 2401},
                                           TicksCase{1000000, 2}, TicksCase{999999, 2}, TicksCase{1, 2},
                                           TicksCase{0, 0}, TicksCase{1000000LL * 0x100000005LL, 6}));

// Counter readings one delay takes, and how far the counter got.
struct DelayCase {
    int64_t frequency;
    int64_t start;
    uint64_t reads;
};

class Delay : public ::testing::TestWithParam<DelayCase> {};

TEST_P(Delay, SpinsUntilTheTargetIsReached) {
    emu::VirtualClock& clock = emu::Clock();
    clock.frequency = GetParam().frequency;
    LptInit();
    clock.counter = GetParam().start;
    clock.counterStep = 1;
    const uint64_t before = clock.counterReads;
    LptDelay();
    EXPECT_EQ(clock.counterReads - before, GetParam().reads);
    const uint64_t start = static_cast<uint64_t>(GetParam().start);
    const auto ran = static_cast<int64_t>(static_cast<uint64_t>(clock.counter) - start);
    EXPECT_GE(ran, static_cast<int64_t>(ticksPerMicrosecond));
}

// A start reading, then readings until one is ticks or more after it; a
// negative counter, and one that wraps past INT64_MAX, still waits its full
// microsecond, a sub-megahertz counter waits its two ticks, and a counter
// that reports no frequency ends at the second reading.
INSTANTIATE_TEST_SUITE_P(Counters, Delay,
                         ::testing::Values(DelayCase{10000000, 0, 12}, DelayCase{10000000, -5, 12},
                                           DelayCase{10000000, INT64_MAX - 5, 12},
                                           DelayCase{3579545, 1000, 6}, DelayCase{999999, 0, 3},
                                           DelayCase{0, 0, 2}));

// The deadline form: counted from the reading that dated the last change, so
// what went by since then counts towards the wait; a change dated long ago
// waits for nothing but one reading, and an undated one waits a whole delay.
struct SinceCase {
    int64_t frequency;
    int64_t changedAgo;  // ticks before the counter's next value; -1: kLptNoTime
    uint64_t reads;
};

class DelaySince : public ::testing::TestWithParam<SinceCase> {};

TEST_P(DelaySince, WaitsOnlyWhatIsLeftOfTheMicrosecond) {
    emu::VirtualClock& clock = emu::Clock();
    clock.frequency = GetParam().frequency;
    LptInit();
    clock.counter = 5000;
    clock.counterStep = 1;
    const int64_t changedAt = GetParam().changedAgo < 0 ? kLptNoTime : clock.counter - GetParam().changedAgo;
    const uint64_t before = clock.counterReads;
    LptDelaySince(changedAt);
    EXPECT_EQ(clock.counterReads - before, GetParam().reads);
    if (changedAt != kLptNoTime) {
        EXPECT_GE(clock.counter - 1 - changedAt, static_cast<int64_t>(ticksPerMicrosecond)) << "the last reading";
    }
}

// 10 MHz: 11 ticks. Dated by the reading just before (one tick ago), the
// readings run from the next value on until 11 ticks after it.
INSTANTIATE_TEST_SUITE_P(Counters, DelaySince,
                         ::testing::Values(SinceCase{10000000, 1, 11}, SinceCase{10000000, 5, 7},
                                           SinceCase{10000000, 11, 1}, SinceCase{10000000, 400, 1},
                                           SinceCase{10000000, -1, 12}, SinceCase{3579545, 1, 5},
                                           SinceCase{0, 1, 1}, SinceCase{0, -1, 2}));

// On a counter that runs on continuous time, a wait may start anywhere within
// a tick: from the start reading to the last one at least a microsecond goes
// by, and at most the calibrated ticks and one reading's time.
class DelayPhase : public ::testing::TestWithParam<int64_t> {};

TEST_P(DelayPhase, NoWaitEndsBeforeOneMicrosecondWhateverThePhase) {
    constexpr int64_t kPicosPerSecond = 1000000000000;
    constexpr int64_t kMicrosecond = 1000000;  // in picoseconds
    constexpr int kPhases = 64;
    const int64_t frequency = GetParam();
    emu::VirtualClock& clock = emu::Clock();
    clock.frequency = frequency;
    LptInit();

    const int64_t tick = kPicosPerSecond / frequency;
    clock.picosPerRead = tick / 17 + 1;  // many readings per tick
    const int64_t longest = static_cast<int64_t>(ticksPerMicrosecond) * kPicosPerSecond / frequency + clock.picosPerRead;
    for (int k = 0; k < kPhases; ++k) {
        const int64_t start = 3 * kMicrosecond + tick * k / kPhases + (k % 7);
        clock.picos = start;
        LptDelay();
        const int64_t waited = clock.lastReadPicos - start;
        EXPECT_GE(waited, kMicrosecond) << "phase " << k << "/" << kPhases << " of a tick";
        EXPECT_LE(waited, longest) << "phase " << k << "/" << kPhases << " of a tick";
    }
}

INSTANTIATE_TEST_SUITE_P(Counters, DelayPhase,
                         ::testing::Values(int64_t{3579545}, int64_t{10000000}, int64_t{14318180},
                                           int64_t{1000000000}));

}  // namespace
