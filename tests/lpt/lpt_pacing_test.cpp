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
};

void PrintTo(const PacingCase& c, std::ostream* os) {
    *os << "cable type " << c.cableType << ", " << c.frequency << " Hz, " << c.accessPicos << " ps per access";
    if (c.heldUpEvery != 0) *os << ", every " << c.heldUpEvery << "th access held up";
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
        // must make up the rest), and held-up accesses that land late.
        out.push_back({w.cableType, w.cable, w.shape, 10000000, 0, 0});
        out.push_back({w.cableType, w.cable, w.shape, 3579545, 0, 0});
        out.push_back({w.cableType, w.cable, w.shape, 14318180, 0, 0});
        out.push_back({w.cableType, w.cable, w.shape, 10000000, kIsaAccess, 0});
        out.push_back({w.cableType, w.cable, w.shape, 3579545, 300000, 0});
        out.push_back({w.cableType, w.cable, w.shape, 10000000, 0, 7});
        out.push_back({w.cableType, w.cable, w.shape, 14318180, 300000, 5});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Wirings, Pacing, ::testing::ValuesIn(Cases()));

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
