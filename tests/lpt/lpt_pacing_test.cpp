// The timing contract of the line, measured on the wire of the emulated port:
// every change and every sample that the wiring puts after a delay comes at
// least a microsecond after the change before it, with the counter running
// on continuous time (so a wait may start anywhere within a tick, and a
// reading may take its count anywhere within its call), with accesses that
// cost nothing or cost a bus cycle, cycles that differ by kind of access,
// accesses held up before their cycle (and then given a shorter one), and
// changes that land as their cycle begins or as it ends. And the frames
// still decode.
#include "contract/phy_id.h"
#include "emu/clock.h"
#include "emu/lpt/trace_gaps.h"
#include "emu/phy/register_phy.h"
#include "lpt/kernel_port_access.h"
#include "lpt/lpt_line.h"
#include "lpt/mdio_frame.h"
#include "lpt_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using lpttest::AddLpt1;
using lpttest::Row;

constexpr int64_t kMicrosecond = 1000000;  // in picoseconds
constexpr int kPhyAddress = 4;
constexpr uint16_t kId2 = static_cast<uint16_t>(VendorIdLow << 10 | 9 << 4);  // a one-port model
constexpr int64_t kReadingPicos = 23000;  // a counter reading of 23 ns, off any tick's phase

struct PacingCase {
    int cableType;
    int64_t frequency;
    int64_t accessPicos;   // data writes, and the kinds left at -1
    unsigned heldUpEvery;  // 0: none held up
    bool landsAtStart;     // the write reaches the wire as its access begins
    int64_t readPicos = -1;
    int64_t controlPicos = -1;
    int64_t heldUpPicos = 3 * kMicrosecond;
    int64_t heldUpCyclePicos = -1;  // the cycle after a hold-up; -1: the kind's own
    int64_t jitterPicos = 0;        // where within its call a reading takes its count
};

emu::Cable CableOf(int cableType) {
    return cableType == 2 || cableType == 3 ? emu::Cable(cableType) : emu::Cable::Default;
}

void PrintTo(const PacingCase& c, std::ostream* os) {
    *os << "cable type " << c.cableType << ", " << c.frequency << " Hz, " << c.accessPicos << " ps per access";
    if (c.readPicos >= 0) *os << ", " << c.readPicos << " ps per read";
    if (c.controlPicos >= 0) *os << ", " << c.controlPicos << " ps per control write";
    if (c.heldUpEvery != 0) {
        *os << ", every " << c.heldUpEvery << "th access held up " << c.heldUpPicos << " ps";
        if (c.heldUpCyclePicos >= 0) *os << " before a " << c.heldUpCyclePicos << " ps cycle";
    }
    if (c.jitterPicos != 0) *os << ", readings jittered " << c.jitterPicos << " ps";
    *os << (c.landsAtStart ? ", landing as the access begins" : ", landing as it ends");
}

void SetUpClock(const PacingCase& c) {
    emu::VirtualClock& clock = emu::Clock();
    clock.frequency = c.frequency;
    clock.picosPerRead = kReadingPicos;
    clock.readJitterPicos = c.jitterPicos;
    clock.picos = 5 * kMicrosecond;
}

void SetUpPort(emu::EmuParallelPort& port, const PacingCase& c) {
    port.accessPicos = c.accessPicos;
    port.readPicos = c.readPicos;
    port.controlPicos = c.controlPicos;
    port.heldUpEvery = c.heldUpEvery;
    port.heldUpPicos = c.heldUpPicos;
    port.heldUpCyclePicos = c.heldUpCyclePicos;
    port.landsAtStart = c.landsAtStart;
}

// Every delayed change and sample of the trace a microsecond or more after
// the change before it; `minimum` of each kind measured.
void ExpectPaced(emu::EmuParallelPort& port, const char* what, int changes, int samples) {
    const emu::TraceGaps gaps = emu::MeasureTraceGaps(port.Trace(), port.cable);
    ASSERT_TRUE(gaps.parsed) << what << ": the accesses don't cut into the wiring's bits";
    EXPECT_GE(gaps.changes, changes) << what;
    EXPECT_GE(gaps.samples, samples) << what;
    EXPECT_TRUE(gaps.short_.empty()) << what << ": " << gaps.short_.size() << " gaps under 1 us, first "
                                     << gaps.short_.front();
    EXPECT_GE(gaps.shortestBeforeChange, kMicrosecond) << what;
    EXPECT_GE(gaps.shortestBeforeSample, kMicrosecond) << what;
    port.ClearTrace();
}

// Only the control-clock wiring delays its sample.
int DelayedSamplesPerFrame(int cableType) { return cableType == 2 ? 16 : 0; }

class Pacing : public ::testing::TestWithParam<PacingCase> {
protected:
    void SetUp() override {
        const PacingCase& c = GetParam();
        SetUpClock(c);
        phy_->regs[4] = 0x5AC3;
        phy_->regs[29] = 0x00A7;
        port_.slave.Place(kPhyAddress, phy_.get());
        SetUpPort(port_, c);
        ConfigureInterfaces(0, 0, 0x1, 0, 0, c.cableType);
        ASSERT_EQ(DeviceTable.deviceCount, 1u);
        port_.ClearTrace();
        port_.slave.frames.clear();
    }

    void ExpectPaced(const char* what, int frames, int readFrames) {
        ::ExpectPaced(port_, what, 100 * frames, DelayedSamplesPerFrame(GetParam().cableType) * readFrames);
    }

    emu::EmuParallelPort& port_ = AddLpt1(CableOf(GetParam().cableType));
    std::unique_ptr<emu::RegisterPhy> phy_ = std::make_unique<emu::RegisterPhy>(VendorIdHigh, kId2);
};

TEST_P(Pacing, EveryDelayedChangeComesAMicrosecondAfterTheLastOne) {
    uint16_t value = 0;
    EXPECT_EQ(DeviceReadReg(Row(0), 0, 4, &value), 0);
    EXPECT_EQ(value, 0x5AC3);
    ExpectPaced("register read", 1, 1);

    EXPECT_EQ(DeviceWriteReg(Row(0), 0, 7, 0xBEEF), 0);
    EXPECT_EQ(phy_->regs[7], 0xBEEF);
    ExpectPaced("register write", 1, 0);

    phy_->regs[22] = 0x8002;
    uint8_t bytes[3] = {0, 0, 0};
    EXPECT_EQ(DeviceReadMem(Row(0), 0, 0x0120, 3, bytes), 0);
    EXPECT_EQ(bytes[0], 0xA7);
    EXPECT_EQ(bytes[2], 0xA7);
    EXPECT_EQ(phy_->regs[22], 0x8002);
    EXPECT_EQ(phy_->regs[30], 0x0120);
    ExpectPaced("memory-window read", 7, 4);

    const uint8_t out[2] = {0x11, 0x22};
    EXPECT_EQ(DeviceWriteMem(Row(0), 0, 0x0200, 2, out), 0);
    EXPECT_EQ(phy_->regs[29], 0x22);
    EXPECT_EQ(phy_->regs[30], 0x0200);
    ExpectPaced("memory-window write", 6, 1);
}

constexpr int64_t kIsaAccess = kMicrosecond;  // an in or out on an ISA-attached port

// The mixes that try the guarantee hardest: a sample after a write, with
// reads far cheaper than writes; a fast cycle after a hold-up, whose long
// access hides it; and a control write cheaper than the data writes before
// it.
std::vector<PacingCase> FailureCases() {
    constexpr int64_t kGHz = 1000000000;
    std::vector<PacingCase> out;
    for (const bool atStart : {false, true}) {
        for (const int64_t read : {int64_t{400000}, int64_t{50000}}) {
            PacingCase c{2, kGHz, kMicrosecond, 0, atStart};
            c.readPicos = read;
            out.push_back(c);
        }
        for (const int cableType : {1, 2, 3}) {
            for (const int64_t hz : {kGHz, int64_t{10000000}}) {
                PacingCase c{cableType, hz, kMicrosecond, 50, atStart};
                c.heldUpPicos = 2 * kMicrosecond;
                c.heldUpCyclePicos = 600000;
                out.push_back(c);
            }
        }
        PacingCase c{3, kGHz, kMicrosecond, 0, atStart};
        c.controlPicos = 280000;
        out.push_back(c);
    }
    return out;
}

// The shortest hold-up before a cycle of `cycle` that the line's assumption
// allows: an access whose cycle the hold-up shortens is longer as a whole
// than its kind's cost by a sixteenth of that cost, four ticks and four
// counter readings (lpt/lpt_line.h). Without it a hold-up and a short cycle
// that add up to the kind's cost look like one access nothing held up.
int64_t ShortestHoldUp(const PacingCase& c, int64_t cycle) {
    const int64_t tick = 1000000000000 / c.frequency;
    int64_t shortest = 0;
    for (const int64_t cost : {c.accessPicos, c.readPicos, c.controlPicos}) {
        if (cost < 0 || cycle >= cost) continue;
        const int64_t needed = cost - cycle + cost / 16 + 4 * tick + 4 * kReadingPicos + 1;
        if (needed > shortest) shortest = needed;
    }
    return shortest;
}

// Random mixes: each kind its own cost, hold-ups of any length every so
// often with or without a shorter cycle after them, jittered readings, at
// the counter rates a PC may have. The seed is fixed, so a failure repeats.
// Some of the 48 end a wait within a counter reading of the microsecond,
// where a wait that forgot where the readings took their counts comes early.
std::vector<PacingCase> RandomMixes() {
    std::mt19937_64 random(20261230);
    auto pick = [&](int64_t low, int64_t high) { return std::uniform_int_distribution<int64_t>(low, high)(random); };
    const int64_t rates[] = {3579545, 10000000, 14318180, 1000000000};
    std::vector<PacingCase> out;
    for (int i = 0; i < 48; ++i) {
        PacingCase c{static_cast<int>(pick(1, 3)), rates[pick(0, 3)], pick(0, 1500000), 0, pick(0, 1) == 1};
        c.readPicos = pick(0, 1500000);
        c.controlPicos = pick(0, 1500000);
        if (pick(0, 3) != 0) {
            c.heldUpEvery = static_cast<unsigned>(pick(3, 60));
            c.heldUpPicos = pick(100000, 3000000);
            c.heldUpCyclePicos = pick(0, 1) == 1 ? pick(0, c.accessPicos) : -1;
            if (c.heldUpCyclePicos >= 0) c.heldUpPicos = std::max(c.heldUpPicos, ShortestHoldUp(c, c.heldUpCyclePicos));
        }
        c.jitterPicos = pick(0, kReadingPicos);
        out.push_back(c);
    }
    return out;
}

std::vector<PacingCase> Cases() {
    std::vector<PacingCase> out;
    for (const int w : {1, 2, 3}) {
        // Free accesses at the three counter rates a PC may have, a bus cycle
        // of a microsecond and of 0.3 us (shorter than the wait: the wait
        // must make up the rest), held-up accesses that land late, and bus
        // cycles whose change reaches the wire as they begin (the line dates
        // a change from the reading after its access, so this is where an
        // early date would show).
        out.push_back({w, 10000000, 0, 0, false});
        out.push_back({w, 3579545, 0, 0, false});
        out.push_back({w, 14318180, 0, 0, false});
        out.push_back({w, 10000000, kIsaAccess, 0, false});
        out.push_back({w, 3579545, 300000, 0, false});
        out.push_back({w, 10000000, 0, 7, false});
        out.push_back({w, 14318180, 300000, 5, false});
        out.push_back({w, 10000000, kIsaAccess, 0, true});
        out.push_back({w, 3579545, kIsaAccess, 3, true});
        out.push_back({w, 14318180, 300000, 5, true});
        out.push_back({w, 1000000000, 1500000, 0, true});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Wirings, Pacing, ::testing::ValuesIn(Cases()));
INSTANTIATE_TEST_SUITE_P(Failures, Pacing, ::testing::ValuesIn(FailureCases()));
INSTANTIATE_TEST_SUITE_P(RandomMixes, Pacing, ::testing::ValuesIn(RandomMixes()));

// The same from a port's very first access, before the line knows anything
// of it: the first of each kind of access, and the batches that time them,
// keep the guarantee too.
class PacingFromTheStart : public ::testing::TestWithParam<PacingCase> {};

TEST_P(PacingFromTheStart, TheFirstDelayedAccessOfEachKindIsPacedToo) {
    const PacingCase& c = GetParam();
    SetUpClock(c);
    emu::EmuParallelPort& port = AddLpt1(CableOf(c.cableType));
    auto phy = std::make_unique<emu::RegisterPhy>(VendorIdHigh, kId2);
    phy->regs[4] = 0x5AC3;
    port.slave.Place(kPhyAddress, phy.get());
    SetUpPort(port, c);
    ConfigureInterfaces(0, 0, 0x1, 0, 0, c.cableType);  // the run that claims the port
    ASSERT_EQ(DeviceTable.deviceCount, 1u);
    LptPacing fresh;
    LptLine line = LptLineOf(lpttest::kBase, c.cableType);
    line.access = LptAccessOf(1);
    line.pacing = &fresh;
    port.ClearTrace();
    EXPECT_EQ(MdioReadFrame(line, kPhyAddress, 4), 0x5AC3);
    MdioWriteFrame(line, kPhyAddress, 7, 0xBEEF);
    EXPECT_EQ(phy->regs[7], 0xBEEF);
    ExpectPaced(port, "a read and a write frame", 200, DelayedSamplesPerFrame(c.cableType));
}

INSTANTIATE_TEST_SUITE_P(Failures, PacingFromTheStart, ::testing::ValuesIn(FailureCases()));

// Once the line has timed the port's accesses and they last as long as a
// delay, a delayed write waits for nothing: the access itself was the
// delay, and the reading after each access is the only one the line takes.
TEST(PacingOverlap, AnAccessAsLongAsTheDelayIsTheDelay) {
    if (lpttest::KernelPath()) GTEST_SKIP() << "a kernel port's requests are never counted towards a delay";
    emu::VirtualClock& clock = emu::Clock();
    clock.frequency = 1000000000;
    clock.picosPerRead = 23000;
    clock.picos = 5 * kMicrosecond;
    emu::EmuParallelPort& port = AddLpt1();
    auto phy = std::make_unique<emu::RegisterPhy>(VendorIdHigh, kId2);
    phy->regs[4] = 0x5AC3;
    port.slave.Place(kPhyAddress, phy.get());
    port.accessPicos = 1100000;
    ConfigureInterfaces(0, 0, 0x1, 0, 0, 1);
    ASSERT_EQ(DeviceTable.deviceCount, 1u);

    uint16_t value = 0;
    ASSERT_EQ(DeviceReadReg(Row(0), 0, 4, &value), 0);  // the line has long learnt its port by now
    port.ClearTrace();
    const uint64_t readsBefore = clock.counterReads;
    ASSERT_EQ(DeviceReadReg(Row(0), 0, 4, &value), 0);
    EXPECT_EQ(value, 0x5AC3);
    uint64_t accesses = 0;
    for (const emu::PortEvent& e : port.Trace()) accesses += e.kind != emu::PortEvent::Delay ? 1 : 0;
    EXPECT_GT(accesses, 100u);
    // The first delay of the operation knows no earlier change and waits a
    // whole microsecond: that one takes readings of its own.
    EXPECT_LE(clock.counterReads - readsBefore, accesses + 2 * 1000 / 23 + 2);
    const emu::TraceGaps gaps = emu::MeasureTraceGaps(port.Trace(), port.cable);
    EXPECT_TRUE(gaps.parsed);
    EXPECT_TRUE(gaps.short_.empty());
}

// The record: nothing is credited before a kind's batch is timed; a batch
// times its kind to a fraction of a tick from its longest run that no
// hold-up touched; a span that shows a hold-up is not credited; a single
// span shorter than the batch allows brings the cost down to what it
// proves; and a credit is the cheaper of the two kinds'.
TEST(LptPacingRecord, CreditsTheCheaperKindAsTimedAndNothingHeldUp) {
    LptPacing pacing;
    const int64_t readings[] = {0, 34, 67, 101, 134, 168};  // 6 readings, 3.36 ticks apart on average
    pacing.TakeReadings(readings, 6);
    EXPECT_EQ(pacing.reading, (168 + 1) * kLptSubTicks / 4);  // at most: a tick of rounding, and an end reading
    pacing.reading = 0;
    EXPECT_TRUE(pacing.Learn(LptAccessKind::DataWrite, 1200));
    EXPECT_EQ(pacing.Credit(LptAccessKind::DataWrite, true, LptAccessKind::DataWrite), 0) << "not yet timed";

    // 1025 ticks apart but for one access held up 3000 ticks: the run after it is the longer.
    std::vector<int64_t> batch = {INT64_MAX - 4000};
    for (int i = 1; i <= LptPacing::kBatch; ++i) {
        batch.push_back(static_cast<int64_t>(static_cast<uint64_t>(batch.back()) + (i == 5 ? 4025 : 1025)));
    }
    pacing.TakeBatch(LptAccessKind::DataWrite, batch.data(), LptPacing::kBatch);
    const int64_t run = LptPacing::kBatch - 5;
    EXPECT_EQ(pacing.kinds[1].cost, (1025 * run - 1) * kLptSubTicks / run);
    EXPECT_EQ(pacing.kinds[1].shortest, 1025);
    // A tick of rounding and a sixteenth of the cost (64 ticks, rounded up) pass as not held up.
    EXPECT_TRUE(pacing.Learn(LptAccessKind::DataWrite, 1025 + 1 + 65));
    EXPECT_FALSE(pacing.Learn(LptAccessKind::DataWrite, 1025 + 1 + 66)) << "longer than the kind varies";
    EXPECT_EQ(pacing.Credit(LptAccessKind::DataWrite, true, LptAccessKind::DataWrite), pacing.kinds[1].cost);
    EXPECT_EQ(pacing.Credit(LptAccessKind::DataWrite, false, LptAccessKind::DataWrite), 0);
    EXPECT_EQ(pacing.Credit(LptAccessKind::DataWrite, true, LptAccessKind::Read), 0) << "reads not yet timed";

    std::vector<int64_t> reads = {100};
    for (int i = 1; i <= LptPacing::kBatch; ++i) reads.push_back(reads.back() + 400);
    pacing.TakeBatch(LptAccessKind::Read, reads.data(), LptPacing::kBatch);
    EXPECT_EQ(pacing.Credit(LptAccessKind::DataWrite, true, LptAccessKind::Read), pacing.kinds[0].cost);
    EXPECT_LT(pacing.kinds[0].cost, 400 * kLptSubTicks);

    EXPECT_TRUE(pacing.Learn(LptAccessKind::DataWrite, 990));
    EXPECT_EQ(pacing.kinds[1].cost, 989 * kLptSubTicks) << "what the shorter span proves";
    EXPECT_FALSE(pacing.Learn(LptAccessKind::DataWrite, -5)) << "a reading that went back";
}

// A kernel port's requests land their changes anywhere within them: each
// change is dated by the reading after its request, and no request's time
// counts towards the delay after it, so a frame takes its delays and its
// requests one after the other.
TEST(PacingKernelPort, DatesEveryChangeByTheReadingAfterItsRequest) {
    emu::Lpt().kernelDevices = true;
    SetUpClock({1, 1000000000, kMicrosecond, 0, true});
    emu::EmuParallelPort& port = AddLpt1();
    port.accessPicos = kMicrosecond;
    port.landsAtStart = true;
    auto phy = std::make_unique<emu::RegisterPhy>(VendorIdHigh, kId2);
    phy->regs[4] = 0x5AC3;
    port.slave.Place(kPhyAddress, phy.get());
    ConfigureInterfaces(0, 0, 0x1, 0, 0, 1);
    if (!LptIsKernelPort(1)) GTEST_SKIP() << "this platform lends no parallel port through its kernel";
    ASSERT_EQ(DeviceTable.deviceCount, 1u);
    port.ClearTrace();
    const int64_t start = emu::Clock().picos;
    uint16_t value = 0;
    ASSERT_EQ(DeviceReadReg(Row(0), 0, 4, &value), 0);
    EXPECT_EQ(value, 0x5AC3);
    // Only a sample, which changes nothing, overlaps the delay after it.
    const int64_t requests = 49 * 2 + 16 * 3, delays = 65 * 2, samples = 16;
    EXPECT_GE(emu::Clock().picos - start, (requests + delays - samples) * kMicrosecond);
}

// A counter that reports no frequency can't pace: every delay is a plain
// LptDelay of two readings, and nothing reads the counter after a change.
TEST(PacingWithoutFrequency, EveryDelayIsTwoReadings) {
    emu::VirtualClock& clock = emu::Clock();
    clock.frequency = 0;
    AddLpt1();
    LptInit();
    LptLine line = LptLineOf(lpttest::kBase, 1);
    const uint64_t before = clock.counterReads;
    LptWriteBit(line, 1);
    EXPECT_EQ(clock.counterReads - before, 4u);
    EXPECT_EQ(line.changedAt, kLptNoTime);
    EXPECT_EQ(LptReadBit(line), 0x80);
    EXPECT_EQ(clock.counterReads - before, 8u);
}

}  // namespace
