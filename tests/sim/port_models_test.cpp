// The shared port models: construction, link resolution, the link-status
// registers and the gigabit traffic model.
#include "sim/chips.h"
#include "tests/sim/traffic_draws.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

namespace {

using simtest::SeedAndPeek;

// A port whose Reset stores nothing: shows the register file as the base
// leaves it.
class BarePort : public PhyPort {
public:
    void Reset() override {}
    uint16_t ReadReg(int reg) override { return regs[reg]; }
    void WriteReg(int reg, uint16_t value) override { regs[reg] = value; }
};

TEST(PhyPortTest, EveryRegisterHoldsDeadBeforeTheFirstReset) {
    BarePort port;
    for (int r = 0; r < PhyPort::kRegisterCount; ++r) EXPECT_EQ(port.regs[r], 0xDEAD) << "register " << r;
}

TEST(PhyPortTest, GigabitCountersStartAtZero) {
    SolenPort port;
    EXPECT_EQ(port.receivedCount, 0u);
    EXPECT_EQ(port.generatedCount, 0u);
}

// Each case starts from register 0 = 0x1140 (negotiating, no restart), register
// 1 = 0x794D (negotiation not complete) and link-status registers that show a
// stale 100 Mb/s full-duplex link (17) or 10 Mb/s link (16) with the link bit
// clear, then writes register 0.
struct LinkCase {
    const char* name;
    uint16_t control;  // written to register 0
    uint16_t ours, partner, gigControl, gigStatus;  // registers 4, 5, 9, 10
    LinkSpeed speed;
    LinkDuplex duplex;
    uint16_t reg0, reg1, reg17, reg16;  // after the write
};

constexpr uint16_t kStartControl = 0x1140;
constexpr uint16_t kStartStatus = 0x794D;
constexpr uint16_t kStale17 = 0x800A;  // bit 15 is plain storage
constexpr uint16_t kStale16 = 0x0602;

const LinkCase kLinkCases[] = {
    {"restart_1000_full", 0x1340, 0x01E1, 0x01E1, 0x0300, 0x3C00, Speed1000, DuplexFull, 0x1140, 0x796D, 0x8016, 0x0605},
    {"restart_1000_half", 0x1340, 0x01E1, 0x01E1, 0x0300, 0x0400, Speed1000, DuplexHalf, 0x1140, 0x796D, 0x8014, 0x0601},
    // Both offer 1000BASE-T in no common duplex: no link, no fall back to 100.
    {"restart_1000_no_duplex", 0x1340, 0x0100, 0x0100, 0x0200, 0x0400, Speed1000, DuplexNone, 0x1140, 0x796D, kStale17, kStale16},
    // The partner offers no 1000BASE-T: the 100 class decides.
    {"restart_100_full", 0x1340, 0x01E1, 0x01E1, 0x0300, 0x0000, Speed100, DuplexFull, 0x1140, 0x796D, 0x800E, 0x0605},
    {"restart_100_half", 0x1340, 0x01E1, 0x00A0, 0x0000, 0x0000, Speed100, DuplexHalf, 0x1140, 0x796D, 0x800C, 0x0601},
    {"restart_100_no_duplex", 0x1340, 0x0140, 0x00C0, 0x0000, 0x0000, Speed100, DuplexNone, 0x1140, 0x796D, kStale17, kStale16},
    {"restart_10_full", 0x1340, 0x0041, 0x0061, 0x0000, 0x0000, Speed10, DuplexFull, 0x1140, 0x796D, 0x8006, 0x0607},
    {"restart_10_half", 0x1340, 0x0061, 0x0021, 0x0000, 0x0000, Speed10, DuplexHalf, 0x1140, 0x796D, 0x8004, 0x0603},
    {"restart_nothing_in_common", 0x1340, 0x0100, 0x0040, 0x0300, 0x0000, SpeedNone, DuplexNone, 0x1140, 0x796D, kStale17, kStale16},
    // Negotiating without a restart: only bit 8 changes, nothing resolves.
    {"no_restart_bit8_change", 0x1040, 0x01E1, 0x01E1, 0x0300, 0x3C00, SpeedNone, DuplexNone, 0x1040, kStartStatus, kStale17, kStale16},
    {"forced_1000_full", 0x0140, 0x0000, 0x0000, 0x0000, 0x0000, Speed1000, DuplexFull, 0x0140, kStartStatus, 0x8016, 0x0605},
    {"forced_100_half", 0x2000, 0x0000, 0x0000, 0x0000, 0x0000, Speed100, DuplexHalf, 0x2000, kStartStatus, 0x800C, 0x0601},
    {"forced_10_full", 0x0100, 0x0000, 0x0000, 0x0000, 0x0000, Speed10, DuplexFull, 0x0100, kStartStatus, 0x8006, 0x0607},
    {"forced_bits_13_and_6_give_10", 0x2140, 0x0000, 0x0000, 0x0000, 0x0000, Speed10, DuplexFull, 0x2140, kStartStatus, 0x8006, 0x0607},
    {"forced_keeps_restart_bit", 0x2300, 0x01E1, 0x01E1, 0x0300, 0x3C00, Speed100, DuplexFull, 0x2300, kStartStatus, 0x800E, 0x0605},
};

class LinkResolution : public ::testing::TestWithParam<LinkCase> {
protected:
    template <class Port>
    static void Prepare(Port& port, const LinkCase& c) {
        port.regs[0] = kStartControl;
        port.regs[1] = kStartStatus;
        port.regs[4] = c.ours;
        port.regs[5] = c.partner;
        port.regs[9] = c.gigControl;
        port.regs[10] = c.gigStatus;
        port.regs[16] = kStale16;
        port.regs[17] = kStale17;
    }
};

TEST_P(LinkResolution, ResolveLinkGivesSpeedAndDuplex) {
    const LinkCase& c = GetParam();
    SolenPort port;
    Prepare(port, c);
    port.regs[0] = c.control;
    LinkSpeed speed = Speed10;
    LinkDuplex duplex = DuplexHalf;
    port.ResolveLink(speed, duplex);
    EXPECT_EQ(speed, c.speed);
    EXPECT_EQ(duplex, c.duplex);
    EXPECT_EQ(port.regs[0], c.reg0);
    EXPECT_EQ(port.regs[1], c.reg1);
}

TEST_P(LinkResolution, GigabitWriteShowsItInRegister17) {
    const LinkCase& c = GetParam();
    SolenPort port;
    Prepare(port, c);
    port.WriteReg(0, c.control);
    EXPECT_EQ(port.regs[0], c.reg0);
    EXPECT_EQ(port.regs[1], c.reg1);
    EXPECT_EQ(port.regs[17], c.reg17);
    EXPECT_EQ(port.regs[16], kStale16);  // plain storage on a gigabit chip
}

TEST_P(LinkResolution, MirelWriteShowsItInRegister16) {
    const LinkCase& c = GetParam();
    MirelPort port;
    Prepare(port, c);
    port.WriteReg(0, c.control);
    EXPECT_EQ(port.regs[0], c.reg0);
    EXPECT_EQ(port.regs[1], c.reg1);
    EXPECT_EQ(port.regs[16], c.reg16);
    EXPECT_EQ(port.regs[17], kStale17);
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkResolution, ::testing::ValuesIn(kLinkCases),
                         [](const ::testing::TestParamInfo<LinkCase>& p) { return p.param.name; });

TEST(LinkStatusTest, WriteChangingNoLinkBitResolvesNothing) {
    SolenPort gig;
    MirelPort mirel;
    for (PhyPort* port : {static_cast<PhyPort*>(&gig), static_cast<PhyPort*>(&mirel)}) {
        port->regs[0] = 0x1340;  // a restart pending
        port->regs[16] = kStale16;
        port->regs[17] = kStale17;
        port->WriteReg(0, 0x1341 | 0x4000 | 0x0080);  // bits 0, 14 and 7 only
        EXPECT_EQ(port->regs[0], 0x53C1);
        EXPECT_EQ(port->regs[16], kStale16);
        EXPECT_EQ(port->regs[17], kStale17);
    }
}

TEST(LinkStatusTest, RegisterHoldsExactlyWhatWasWritten) {
    SolenPort gig;
    MirelPort mirel;
    for (PhyPort* port : {static_cast<PhyPort*>(&gig), static_cast<PhyPort*>(&mirel)}) {
        for (int reg : {1, 2, 3, 16, 17, 31}) {
            port->WriteReg(reg, 0xA5C3);
            EXPECT_EQ(port->ReadReg(reg), 0xA5C3) << "register " << reg;
        }
    }
}

// Registers outside 0 to 31 are outside the file: reads give the idle line,
// writes change nothing, and neither is a traffic step.
TEST(RegisterRangeTest, RegistersOutsideTheFileTouchNothing) {
    SolenPort gig;
    MirelPort mirel;
    gig.WriteReg(26, 0x8000);
    const uint32_t counted = gig.receivedCount;
    for (PhyPort* port : {static_cast<PhyPort*>(&gig), static_cast<PhyPort*>(&mirel)}) {
        uint16_t before[PhyPort::kRegisterCount];
        std::copy(std::begin(port->regs), std::end(port->regs), before);
        for (int reg : {-1, 32, 33, 1000, -1000}) {
            EXPECT_EQ(port->ReadReg(reg), 0xFFFF) << reg;
            port->WriteReg(reg, 0x1234);
        }
        EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(port->regs)));
    }
    EXPECT_EQ(gig.receivedCount, counted);
}

// ---- traffic model ----

class TrafficTest : public ::testing::Test {
protected:
    static constexpr unsigned kSeed = 12345;
    SolenPort port;  // not in loopback
};

TEST_F(TrafficTest, OffAfterResetDrawsNothing) {
    std::srand(kSeed);
    for (int reg = 0; reg < 32; ++reg) port.ReadReg(reg);
    port.WriteReg(5, 0x01E1);
    EXPECT_EQ(simtest::DrawsTaken(kSeed), 0);
    EXPECT_EQ(port.receivedCount, 0u);
}

TEST_F(TrafficTest, EveryAccessWhileCountingAddsOneDraw) {
    const auto d = SeedAndPeek(kSeed, 4);
    port.WriteReg(26, 0x8000);  // the write that switches counting on counts first
    EXPECT_EQ(port.receivedCount, d[0]);
    EXPECT_EQ(port.ReadReg(5), 0x0DE1);
    EXPECT_EQ(port.receivedCount, d[0] + d[1]);
    // A read of register 24 latches the count, returns it, and then steps.
    EXPECT_EQ(port.ReadReg(24), (d[0] + d[1]) & 0xFFFF);
    EXPECT_EQ(port.receivedCount, d[0] + d[1] + d[2]);
    port.WriteReg(7, 0x1234);
    EXPECT_EQ(port.receivedCount, d[0] + d[1] + d[2] + d[3]);
    for (uint32_t amount : d) {
        EXPECT_GE(amount, 500u);
        EXPECT_LE(amount, 5000u);
    }
}

TEST_F(TrafficTest, WritingCountingOffStopsTheSteps) {
    const auto d = SeedAndPeek(kSeed, 1);
    port.WriteReg(26, 0x8000);
    port.WriteReg(26, 0x0000);  // now off before step 4: no draw
    port.ReadReg(1);
    EXPECT_EQ(port.receivedCount, d[0]);
    EXPECT_EQ(simtest::DrawsTaken(kSeed), 1);
}

TEST_F(TrafficTest, HoldKeepsTheCountAtZeroInBothHalves) {
    SeedAndPeek(kSeed, 0);
    port.WriteReg(26, 0x8000);
    port.ReadReg(1);
    ASSERT_NE(port.receivedCount, 0u);
    port.WriteReg(25, 0x8000);
    EXPECT_EQ(port.receivedCount, 0u);
    EXPECT_EQ(port.ReadReg(24), 0);
    port.WriteReg(26, 0xC000);  // upper half
    EXPECT_EQ(port.ReadReg(24), 0);
    EXPECT_EQ(port.receivedCount, 0u);
    EXPECT_EQ(port.ReadReg(25), 0x8000);  // not self-clearing
}

TEST_F(TrafficTest, ClearWhileCountingLeavesTheWritesOwnStep) {
    const auto d = SeedAndPeek(kSeed, 3);
    port.WriteReg(26, 0x8000);
    port.ReadReg(1);
    port.WriteReg(25, 0x4000);
    EXPECT_EQ(port.receivedCount, d[2]);
    EXPECT_EQ(port.ReadReg(25), 0x4000);  // bit 14 stays, acts only on a write
}

TEST_F(TrafficTest, CountersSurviveReset) {
    const auto d = SeedAndPeek(kSeed, 2);
    port.WriteReg(26, 0x8000);
    port.WriteReg(25, 0x0800);  // generator, code 0: d[1] generated and counted
    const uint32_t received = d[0] + d[1];
    ASSERT_EQ(port.receivedCount, received);
    port.WriteReg(0, 0x8000);  // reset stores 0 in 25 and 26: no step follows
    EXPECT_EQ(port.receivedCount, received);
    EXPECT_EQ(port.generatedCount, d[1]);
    EXPECT_EQ(port.regs[25], 0);
    EXPECT_EQ(port.regs[26], 0);
    EXPECT_EQ(simtest::DrawsTaken(kSeed), 2);
}

TEST_F(TrafficTest, LimitOneInLoopbackCountsExactlyOneAndStops) {
    SeedAndPeek(kSeed, 0);
    port.WriteReg(0, 0x5140);  // loopback; no link bit changes
    ASSERT_TRUE(port.IsLoopback());
    port.WriteReg(26, 0x8800);  // counting, code 1; generator off: nothing looped
    EXPECT_EQ(port.receivedCount, 0u);
    port.WriteReg(25, 0x0800);
    EXPECT_EQ(port.generatedCount, 1u);
    EXPECT_EQ(port.receivedCount, 1u);
    EXPECT_EQ(port.regs[25], 0x0000);  // the generator switched itself off
    for (int i = 0; i < 4; ++i) port.ReadReg(3);
    EXPECT_EQ(port.receivedCount, 1u);
    EXPECT_EQ(port.generatedCount, 1u);
    // Each of those six accesses still drew its number.
    EXPECT_EQ(simtest::DrawsTaken(kSeed), 6);
}

TEST_F(TrafficTest, CodeZeroNeverStops) {
    const auto d = SeedAndPeek(kSeed, 50);
    port.WriteReg(25, 0x0800);
    for (int i = 1; i < 50; ++i) port.ReadReg(0);
    EXPECT_EQ(port.generatedCount, std::accumulate(d.begin(), d.end(), 0u));
    EXPECT_EQ(port.regs[25], 0x0800);
    EXPECT_EQ(port.receivedCount, 0u);  // counting is off
}

TEST_F(TrafficTest, RestartingTheGeneratorStartsItsCountAgain) {
    const auto d = SeedAndPeek(kSeed, 3);
    port.WriteReg(25, 0x0800);
    port.ReadReg(0);
    port.WriteReg(25, 0x0800);
    EXPECT_EQ(port.generatedCount, d[2]);
}

// A read returns the register as it was before its own traffic step, even
// when that step changes the register read: here the generator (limit 1000)
// stops during a read of register 25.
TEST_F(TrafficTest, ReadReturnsRegister25BeforeItsOwnStepStopsTheGenerator) {
    unsigned seed = 1;
    std::vector<uint32_t> d;
    for (;; ++seed) {
        d = SeedAndPeek(seed, 2);
        if (d[0] <= 1000 && d[0] + d[1] > 1000) break;  // the write's step leaves it running
    }
    port.WriteReg(26, 0x2000);  // code 4, counting off
    port.WriteReg(25, 0x0800);
    ASSERT_EQ(port.generatedCount, d[0]);
    EXPECT_EQ(port.ReadReg(25), 0x0800);
    EXPECT_EQ(port.generatedCount, 1000u);
    EXPECT_EQ(port.ReadReg(25), 0x0000);
}

// Reaching the limit exactly is not passing it: the generator runs on, and
// the next step sends nothing and stops it.
TEST_F(TrafficTest, StepThatReachesTheLimitExactlyLeavesTheGeneratorRunning) {
    const auto d = SeedAndPeek(kSeed, 2);
    port.WriteReg(26, 0x2800);  // code 5: limit 10000, counting off
    port.WriteReg(25, 0x0800);  // at most 5000 generated: still running
    ASSERT_EQ(port.regs[25], 0x0800);
    port.generatedCount = 10000 - d[1];
    port.ReadReg(1);
    EXPECT_EQ(port.generatedCount, 10000u);
    EXPECT_EQ(port.regs[25], 0x0800);
    port.ReadReg(1);
    EXPECT_EQ(port.generatedCount, 10000u);
    EXPECT_EQ(port.regs[25], 0x0000);
}

struct LimitCase {
    uint16_t code;  // register 26 bits 13..11
    uint32_t limit;
};

class GeneratorLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(GeneratorLimit, StopsAtTheLimitAndLoopsBackExactlyThatMany) {
    SeedAndPeek(777, 0);
    SolenPort port;
    port.WriteReg(0, 0x5140);
    port.WriteReg(26, static_cast<uint16_t>(0x8000 | (GetParam().code << 11)));
    port.WriteReg(25, 0x0800);
    // 500 packets at least per step: ten million takes at most 20000 steps.
    for (int i = 0; i < 20001 && (port.regs[25] & 0x0800) != 0; ++i) port.ReadReg(1);
    EXPECT_EQ(port.regs[25] & 0x0800, 0);
    EXPECT_EQ(port.generatedCount, GetParam().limit);
    EXPECT_EQ(port.receivedCount, GetParam().limit);
}

INSTANTIATE_TEST_SUITE_P(Codes, GeneratorLimit,
                         ::testing::Values(LimitCase{1, 1}, LimitCase{2, 10}, LimitCase{3, 100}, LimitCase{4, 1000},
                                           LimitCase{5, 10000}, LimitCase{6, 100000}, LimitCase{7, 10000000}),
                         [](const ::testing::TestParamInfo<LimitCase>& p) {
                             return "code" + std::to_string(p.param.code);
                         });

TEST_F(TrafficTest, OutOfLoopbackCountsTheLinkTrafficNotTheGenerator) {
    const auto d = SeedAndPeek(kSeed, 2);
    port.WriteReg(26, 0x8800);  // code 1
    port.WriteReg(25, 0x0800);
    EXPECT_EQ(port.generatedCount, 1u);
    EXPECT_EQ(port.receivedCount, d[0] + d[1]);
}

// A limit lowered below what was already sent stops the generator and sends
// nothing more, rather than a negative amount.
TEST_F(TrafficTest, LimitLoweredBelowTheCountSendsNothingMore) {
    SeedAndPeek(kSeed, 0);
    port.WriteReg(0, 0x5140);
    port.WriteReg(25, 0x0800);  // code 0
    port.ReadReg(1);
    ASSERT_GT(port.generatedCount, 10u);
    port.WriteReg(26, 0x9000);  // counting, code 2: limit 10
    EXPECT_EQ(port.generatedCount, 10u);
    EXPECT_EQ(port.receivedCount, 0u);
    EXPECT_EQ(port.regs[25] & 0x0800, 0);
}

TEST_F(TrafficTest, CounterWindowShowsEitherHalf) {
    port.receivedCount = 0x12345678;
    port.WriteReg(26, 0x4000);  // upper half, counting off
    EXPECT_EQ(port.ReadReg(24), 0x1234);
    port.WriteReg(26, 0x0000);
    EXPECT_EQ(port.ReadReg(24), 0x5678);
}

TEST_F(TrafficTest, ValueWrittenToTheWindowIsNeverReadBack) {
    port.receivedCount = 0x00010002;
    port.WriteReg(24, 0xBEEF);
    EXPECT_EQ(port.regs[24], 0xBEEF);
    EXPECT_EQ(port.ReadReg(24), 0x0002);
}

TEST_F(TrafficTest, ReceivedCountWrapsWithoutAFlag) {
    const auto d = SeedAndPeek(kSeed, 2);
    port.receivedCount = 0xFFFFFFFFu - 100;
    port.WriteReg(26, 0xC000);  // counting, upper half
    const uint32_t wrapped = d[0] - 101;
    EXPECT_EQ(port.receivedCount, wrapped);
    EXPECT_EQ(port.ReadReg(24), 0x0000);
    EXPECT_EQ(port.receivedCount, wrapped + d[1]);
}

}  // namespace
