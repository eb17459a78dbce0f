// The timing contract of the line, measured on the wire of the emulated port:
// every gap between two line changes that the wiring separates by a delay
// lasts at least a microsecond, with the counter running on continuous time
// (so a wait may start anywhere within a tick), with and without a bus-cycle
// time per port access, and with accesses held up between the counter
// reading and the port instruction. And the frames still decode.
#include "contract/phy_id.h"
#include "emu/clock.h"
#include "emu/phy/register_phy.h"
#include "lpt/lpt_line.h"
#include "lpt_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using lpttest::AddLpt1;
using lpttest::Row;

constexpr int64_t kMicrosecond = 1000000;  // in picoseconds
constexpr int kPhyAddress = 4;
constexpr uint16_t kId2 = static_cast<uint16_t>(VendorIdLow << 10 | 9 << 4);  // a one-port model

// One bit as the wiring has it, access by access: 'w' a register write (a line
// change), 'r' a sample, each 'D' a delay before the access that follows.
struct BitShape {
    const char* write;
    const char* read;
};

constexpr BitShape kDefaultShape = {"DwDw", "DwDwr"};
constexpr BitShape kControlClockShape = {"DwDwDw", "wDwDr"};
constexpr BitShape kBidirectionalShape = {"DwDw", "wDwDwrw"};

bool Fits(const std::vector<emu::PortEvent>& events, size_t at, const char* shape) {
    for (const char* c = shape; *c != '\0'; ++c) {
        if (*c == 'D') continue;
        if (at >= events.size()) return false;
        const emu::PortEvent::Kind want = *c == 'w' ? emu::PortEvent::Write : emu::PortEvent::Read;
        if (events[at++].kind != want) return false;
    }
    return true;
}

struct Gaps {
    int checked = 0;
    int64_t shortest = INT64_MAX;
    std::vector<std::string> short_;  // where a delayed access came too soon
    bool parsed = true;
};

// Cuts the accesses into bits (a read bit is the one with a sample) and
// measures, for each access the wiring delays, the time since the latest
// line change before it.
Gaps MeasureGaps(const std::vector<emu::PortEvent>& trace, const BitShape& shape) {
    std::vector<emu::PortEvent> events;
    for (const emu::PortEvent& e : trace) {
        if (e.kind != emu::PortEvent::Delay) events.push_back(e);
    }
    Gaps gaps;
    bool changed = false;
    int64_t lastChange = 0;
    size_t at = 0;
    while (at < events.size()) {
        const char* bit = Fits(events, at, shape.read) ? shape.read : shape.write;
        if (!Fits(events, at, bit)) {
            gaps.parsed = false;
            return gaps;
        }
        bool delayed = false;
        for (const char* c = bit; *c != '\0'; ++c) {
            if (*c == 'D') {
                delayed = true;
                continue;
            }
            const emu::PortEvent& e = events[at];
            if (delayed && changed) {
                const int64_t gap = e.picos - lastChange;
                ++gaps.checked;
                if (gap < gaps.shortest) gaps.shortest = gap;
                if (gap < kMicrosecond) {
                    gaps.short_.push_back("access " + std::to_string(at) + ": " + std::to_string(gap) + " ps");
                }
            }
            delayed = false;
            if (e.kind == emu::PortEvent::Write) {
                changed = true;
                lastChange = e.picos;
            }
            ++at;
        }
    }
    return gaps;
}

struct PacingCase {
    int cableType;
    emu::Cable cable;
    BitShape shape;
    int64_t frequency;
    int64_t accessPicos;
    unsigned heldUpEvery;  // 0: none held up
    bool landsAtStart;     // the write reaches the wire as its access begins
};

void PrintTo(const PacingCase& c, std::ostream* os) {
    *os << "cable type " << c.cableType << ", " << c.frequency << " Hz, " << c.accessPicos << " ps per access";
    if (c.heldUpEvery != 0) *os << ", every " << c.heldUpEvery << "th access held up";
    if (c.landsAtStart) *os << ", landing as the access begins";
}

class Pacing : public ::testing::TestWithParam<PacingCase> {
protected:
    void SetUp() override {
        const PacingCase& c = GetParam();
        emu::VirtualClock& clock = emu::Clock();
        clock.frequency = c.frequency;
        clock.picosPerRead = 23000;  // a counter reading of 23 ns, off any tick's phase
        clock.picos = 5 * kMicrosecond;
        phy_->regs[4] = 0x5AC3;
        phy_->regs[29] = 0x00A7;
        port_.slave.Place(kPhyAddress, phy_.get());
        port_.accessPicos = c.accessPicos;
        port_.heldUpEvery = c.heldUpEvery;
        port_.heldUpPicos = 3 * kMicrosecond;
        port_.landsAtStart = c.landsAtStart;
        ConfigureInterfaces(0, 0, 0x1, 0, 0, c.cableType);
        ASSERT_EQ(DeviceTable.deviceCount, 1u);
        port_.ClearTrace();
        port_.slave.frames.clear();
    }

    void ExpectPaced(const char* what) {
        const Gaps gaps = MeasureGaps(port_.Trace(), GetParam().shape);
        ASSERT_TRUE(gaps.parsed) << what << ": the accesses don't cut into the wiring's bits";
        EXPECT_GT(gaps.checked, 100) << what;
        EXPECT_TRUE(gaps.short_.empty()) << what << ": " << gaps.short_.size() << " gaps under 1 us, first at "
                                         << gaps.short_.front();
        EXPECT_GE(gaps.shortest, kMicrosecond) << what;
        port_.ClearTrace();
    }

    emu::EmuParallelPort& port_ = AddLpt1(GetParam().cable);
    std::unique_ptr<emu::RegisterPhy> phy_ = std::make_unique<emu::RegisterPhy>(VendorIdHigh, kId2);
};

TEST_P(Pacing, EveryDelayedChangeComesAMicrosecondAfterTheLastOne) {
    uint16_t value = 0;
    EXPECT_EQ(DeviceReadReg(Row(0), 0, 4, &value), 0);
    EXPECT_EQ(value, 0x5AC3);
    ExpectPaced("register read");

    EXPECT_EQ(DeviceWriteReg(Row(0), 0, 7, 0xBEEF), 0);
    EXPECT_EQ(phy_->regs[7], 0xBEEF);
    ExpectPaced("register write");

    phy_->regs[22] = 0x8002;
    uint8_t bytes[3] = {0, 0, 0};
    EXPECT_EQ(DeviceReadMem(Row(0), 0, 0x0120, 3, bytes), 0);
    EXPECT_EQ(bytes[0], 0xA7);
    EXPECT_EQ(bytes[2], 0xA7);
    EXPECT_EQ(phy_->regs[22], 0x8002);
    EXPECT_EQ(phy_->regs[30], 0x0120);
    ExpectPaced("memory-window read");

    const uint8_t out[2] = {0x11, 0x22};
    EXPECT_EQ(DeviceWriteMem(Row(0), 0, 0x0200, 2, out), 0);
    EXPECT_EQ(phy_->regs[29], 0x22);
    EXPECT_EQ(phy_->regs[30], 0x0200);
    ExpectPaced("memory-window write");
}

constexpr int64_t kIsaAccess = kMicrosecond;  // an in or out on an ISA-attached port

std::vector<PacingCase> Cases() {
    struct Wiring {
        int cableType;
        emu::Cable cable;
        BitShape shape;
    };
    const Wiring wirings[] = {{1, emu::Cable::Default, kDefaultShape},
                              {2, emu::Cable::ControlClock, kControlClockShape},
                              {3, emu::Cable::Bidirectional, kBidirectionalShape}};
    std::vector<PacingCase> out;
    for (const Wiring& w : wirings) {
        // Free accesses at the three counter rates a PC may have, a bus cycle
        // of a microsecond and of 0.3 us (shorter than the wait: the wait
        // must make up the rest), held-up accesses that land late, and bus
        // cycles whose change reaches the wire as they begin (the line dates
        // a change from the reading after its access, so this is where an
        // early date would show).
        out.push_back({w.cableType, w.cable, w.shape, 10000000, 0, 0, false});
        out.push_back({w.cableType, w.cable, w.shape, 3579545, 0, 0, false});
        out.push_back({w.cableType, w.cable, w.shape, 14318180, 0, 0, false});
        out.push_back({w.cableType, w.cable, w.shape, 10000000, kIsaAccess, 0, false});
        out.push_back({w.cableType, w.cable, w.shape, 3579545, 300000, 0, false});
        out.push_back({w.cableType, w.cable, w.shape, 10000000, 0, 7, false});
        out.push_back({w.cableType, w.cable, w.shape, 14318180, 300000, 5, false});
        out.push_back({w.cableType, w.cable, w.shape, 10000000, kIsaAccess, 0, true});
        out.push_back({w.cableType, w.cable, w.shape, 3579545, kIsaAccess, 3, true});
        out.push_back({w.cableType, w.cable, w.shape, 14318180, 300000, 5, true});
        out.push_back({w.cableType, w.cable, w.shape, 1000000000, 1500000, 0, true});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Wirings, Pacing, ::testing::ValuesIn(Cases()));

// Once the line has seen the port's accesses last as long as a delay, a
// delayed write waits for nothing: the access itself was the delay, and the
// reading after each write is the only one the line takes.
TEST(PacingOverlap, AnAccessAsLongAsTheDelayIsTheDelay) {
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
    uint64_t writes = 0;
    for (const emu::PortEvent& e : port.Trace()) writes += e.kind == emu::PortEvent::Write ? 1 : 0;
    EXPECT_GT(writes, 100u);
    // The first delay of the operation knows no earlier change and waits a
    // whole microsecond: that one takes readings of its own.
    EXPECT_LE(clock.counterReads - readsBefore, writes + 2 * 1000 / 23 + 2);
    const Gaps gaps = MeasureGaps(port.Trace(), kDefaultShape);
    EXPECT_TRUE(gaps.short_.empty());
}

// Until it has seen enough delayed writes, the line dates a change by the
// reading after its access, as if the access were free; then by the
// shortest access less a tick. A reading that went backwards teaches
// nothing; one across the counter's wrap measures what it spans.
TEST(LptPacing, DatesFromTheShortestAccessOnceItHasSeenEnough) {
    LptPacing pacing;
    EXPECT_EQ(pacing.DateChange(1000, 2000), 2000);
    EXPECT_EQ(pacing.DateChange(kLptNoTime, 3000), 3000);  // no delay before: not a sample
    EXPECT_EQ(pacing.DateChange(5000, 4000), 4000);        // backwards: not a sample
    for (uint32_t k = 2; k < LptPacing::kTrustedAfter; ++k) {
        EXPECT_EQ(pacing.DateChange(10000 * k, 10000 * k + 1200), 10000 * k + 1200) << k;
    }
    EXPECT_EQ(pacing.DateChange(900000, 902000), 902000 - 999);
    EXPECT_EQ(pacing.DateChange(kLptNoTime, 950000), 950000 - 999);
    EXPECT_EQ(pacing.DateChange(960000, 960800), 960800 - 799);  // a shorter access: learnt at once

    LptPacing wrapped;
    for (uint32_t k = 0; k < LptPacing::kTrustedAfter; ++k) wrapped.DateChange(INT64_MAX - 99, INT64_MIN + 900);
    EXPECT_EQ(wrapped.DateChange(kLptNoTime, INT64_MIN + 500), INT64_MAX - 498);
}

// A counter that reports no frequency can't pace: every delay is a plain
// LptDelay of two readings, and nothing reads the counter after a change.
TEST(PacingWithoutFrequency, EveryDelayIsTwoReadingsAsBefore) {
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
