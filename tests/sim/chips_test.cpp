// The four chip models and the two multi-port chips on their own.
#include "contract/backend.h"
#include "contract/phy_id.h"
#include "sim/chips.h"
#include "sim/multi_port_chips.h"
#include "tests/sim/traffic_draws.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Regs = std::array<uint16_t, 32>;

// Checks the register behaviour of the Mirel, Solen, Quarn and Octen ports, then how the ports of
// one Quarn or Octen affect each other. Tables of cases build a fresh port for each test and
// compare its registers after construction, after a reset and in loopback. The multi-port tests
// mark every port first, so that a write shows which ports it reached. Traffic amounts come from
// the global random sequence, so a test that counts them seeds it before the first write that
// takes a number.
constexpr uint16_t Id(uint16_t modelAndRevision) {
    return static_cast<uint16_t>((VendorIdLow << 10) | modelAndRevision);
}

// Every register straight after construction: the reset table with registers
// 0, 1 and the link-status register as the resolution leaves them.
constexpr Regs kMirelAfterReset = {
    0x1100, 0x716D, VendorIdHigh, Id(0x090), 0x01E1, 0x01E1, 0x000D, 0xA008,
    0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    0x0615, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0100, 0x0020,
    0x0000, 0x000F, 0x0804, 0x0000, 0xC001, 0x0000, 0x003F, 0x0000,
};
// The gigabit chips differ here only in their identifier and abilities. The abilities appear twice
// because registers 4 and 5, our side and the partner's, start out equal.
constexpr Regs GigAfterReset(uint16_t id, uint16_t abilities) {
    return {
        0x1140, 0x796D, VendorIdHigh, id, abilities, abilities, 0x000D, 0xA008,
        0x6001, 0x0300, 0x3C00, 0x0000, 0x0000, 0x0000, 0x0000, 0x3000,
        0x0D3A, 0x0016, 0x0000, 0x0000, 0x0000, 0x0000, 0x000B, 0x0000,
        0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
    };
}

struct ResetCase {
    const char* name;
    std::function<std::unique_ptr<PhyPort>()> make;
    Regs expected;
    int linkReg;            // 16 for the Mirel, 17 for the gigabit chips
    // The same status value with only the link bit clear: bit 0 on the Mirel (0x0615 to 0x0614),
    // bit 2 on the gigabit chips (0x0016 to 0x0012).
    uint16_t linkAfterReg0;  // after a reset written through register 0
};

// The Quarn and Octen ports are built without a chip. That is enough here because no test using
// these cases sets bit 15 of register 22, the write that concerns the whole chip.
std::vector<ResetCase> ResetCases() {
    return {
        {"Mirel", [] { return std::unique_ptr<PhyPort>(new MirelPort); }, kMirelAfterReset, 16, 0x0614},
        {"Solen", [] { return std::unique_ptr<PhyPort>(new SolenPort); }, GigAfterReset(Id(0x071), 0x0DE1), 17,
         0x0012},
        {"Quarn", [] { return std::unique_ptr<PhyPort>(new QuarnPort(nullptr)); }, GigAfterReset(Id(0x081), 0x01E1),
         17, 0x0012},
        {"Octen", [] { return std::unique_ptr<PhyPort>(new OctenPort(nullptr)); }, GigAfterReset(Id(0x09F), 0x01E1),
         17, 0x0012},
    };
}

class ChipReset : public ::testing::TestWithParam<ResetCase> {};

TEST_P(ChipReset, ConstructionLeavesTheResetValuesWithTheLinkUp) {
    const auto port = GetParam().make();
    for (int r = 0; r < 32; ++r) EXPECT_EQ(port->ReadReg(r), GetParam().expected[r]) << "register " << r;
}

TEST_P(ChipReset, ResetThroughRegister0RestoresAllButTheLinkBit) {
    const auto port = GetParam().make();
    // Registers 4, 9, 22 and 28 have a reset value other than 0 on at least one of the chips, so
    // clearing them shows that the reset really stores its table again.
    for (int r : {4, 9, 20, 22, 28, 31}) port->WriteReg(r, 0x0000);
    port->WriteReg(0, 0x8000);
    Regs expected = GetParam().expected;
    expected[GetParam().linkReg] = GetParam().linkAfterReg0;
    for (int r = 0; r < 32; ++r) EXPECT_EQ(port->ReadReg(r), expected[r]) << "register " << r;
    // A restart brings the link back.
    port->WriteReg(0, GetParam().linkReg == 16 ? 0x1300 : 0x1340);
    // The value written was the chip's own reset value of register 0 with the restart bit 0x0200
    // added: 0x1100 gives 0x1300 on the Mirel, 0x1140 gives 0x1340 on the others.
    EXPECT_EQ(port->ReadReg(GetParam().linkReg), GetParam().expected[GetParam().linkReg]);
}

TEST_P(ChipReset, ResetFromAWrittenDeadFileStoresEveryRegister) {
    const auto port = GetParam().make();
    // Stored past WriteReg, so that no write has side effects. A register that Reset forgets would
    // still hold 0xDEAD.
    for (uint16_t& r : port->regs) r = 0xDEAD;
    port->Reset();
    // The expected link value is the one with the link up: calling Reset directly brings the link
    // up, while a reset through register 0 leaves it down.
    for (int r = 0; r < 32; ++r) EXPECT_EQ(port->regs[r], GetParam().expected[r]) << "register " << r;
}

INSTANTIATE_TEST_SUITE_P(Chips, ChipReset, ::testing::ValuesIn(ResetCases()),
                         [](const ::testing::TestParamInfo<ResetCase>& p) { return p.param.name; });

TEST(ChipTest, Register22WithBit15IsOnlyStoredOnSingleChips) {
    SolenPort solen;
    MirelPort mirel;
    for (PhyPort* port : {static_cast<PhyPort*>(&solen), static_cast<PhyPort*>(&mirel)}) {
        // A marker: a reset would put register 20 back to 0, so finding 0x1111 afterwards proves
        // that none took place.
        port->WriteReg(20, 0x1111);
        port->WriteReg(22, 0x8000);
        EXPECT_EQ(port->ReadReg(22), 0x8000);
        EXPECT_EQ(port->ReadReg(20), 0x1111);
    }
}

TEST(ChipTest, MirelRegisters24To26ArePlainStorage) {
    // DrawsTaken is given the same seed below, and can then tell how many numbers were taken since
    // this point.
    std::srand(99);
    MirelPort mirel;
    // On a gigabit port this write would switch counting on and take a number at once.
    mirel.WriteReg(26, 0x8000);
    mirel.WriteReg(25, 0x0800);
    mirel.WriteReg(24, 0xBEEF);
    EXPECT_EQ(mirel.ReadReg(24), 0xBEEF);
    EXPECT_EQ(mirel.ReadReg(25), 0x0800);
    EXPECT_EQ(simtest::DrawsTaken(99), 0);  // no traffic step drew a number
}

// Which registers loop a port back: register 0 bit 14 everywhere, register 18
// bit 5 on the Quarn alone.
struct LoopbackCase {
    const char* name;
    std::function<std::unique_ptr<GigPhyPort>()> make;
    uint16_t reg0, reg18;
    bool loopback;
};

class Loopback : public ::testing::TestWithParam<LoopbackCase> {};

TEST_P(Loopback, DecidesWhatTheCounterCounts) {
    const auto port = GetParam().make();
    port->WriteReg(18, GetParam().reg18);
    // Stored directly, so no link resolution runs. 0x5140 is the normal 0x1140 with the loopback
    // bit 0x4000 added.
    port->regs[0] = GetParam().reg0;
    EXPECT_EQ(port->IsLoopback(), GetParam().loopback);
    // Counting with the generator off: nothing in loopback, the link's traffic otherwise.
    const auto d = simtest::SeedAndPeek(5, 1);
    port->WriteReg(26, 0x8000);
    // In loopback the port hears only its own generator, which is off, so the count stays 0.
    // Otherwise the write to register 26 counts the first amount, d[0].
    EXPECT_EQ(port->receivedCount, GetParam().loopback ? 0u : d[0]);
}

// The value 0xFFDF sets every bit of register 18 except bit 5, which shows that the Quarn looks at
// that bit alone. The Solen and Octen ignore the bit even when it is set.
std::vector<LoopbackCase> LoopbackCases() {
    auto solen = [] { return std::unique_ptr<GigPhyPort>(new SolenPort); };
    auto quarn = [] { return std::unique_ptr<GigPhyPort>(new QuarnPort(nullptr)); };
    auto octen = [] { return std::unique_ptr<GigPhyPort>(new OctenPort(nullptr)); };
    return {
        {"Solen_off", solen, 0x1140, 0x0000, false},  {"Solen_reg0", solen, 0x5140, 0x0000, true},
        {"Solen_reg18", solen, 0x1140, 0x0020, false}, {"Quarn_off", quarn, 0x1140, 0x0000, false},
        {"Quarn_reg0", quarn, 0x5140, 0x0000, true},   {"Quarn_reg18", quarn, 0x1140, 0x0020, true},
        {"Quarn_reg18_other_bits", quarn, 0x1140, 0xFFDF, false},
        {"Octen_reg0", octen, 0x5140, 0x0000, true},   {"Octen_reg18", octen, 0x1140, 0x0020, false},
    };
}

INSTANTIATE_TEST_SUITE_P(Ports, Loopback, ::testing::ValuesIn(LoopbackCases()),
                         [](const ::testing::TestParamInfo<LoopbackCase>& p) { return p.param.name; });

// ---- multi-port chips ----

// Marks every port of both chips so that a reset shows where it went.
class MultiPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < QuarnChip::kPortCount; ++i) Mark(quarn.Port(i));
        for (int i = 0; i < OctenChip::kPortCount; ++i) Mark(octen.Port(i));
    }
    // Register 20 resets to 0, so 0x1111 survives only where no reset came. Register 17 is cleared
    // so that its value afterwards tells the kinds of reset apart: 0x0016 with the link up, 0x0012
    // with it down.
    static void Mark(GigPhyPort& port) {
        port.regs[20] = 0x1111;
        port.regs[17] = 0x0000;
    }
    // Register 22 already holds 0x000B on an untouched port, so register 20 is what reveals the
    // reset. The check of 22 catches a written port that kept the value written to it.
    static bool IsReset(GigPhyPort& port) { return port.regs[20] == 0x0000 && port.regs[22] == 0x000B; }

    QuarnChip quarn;
    OctenChip octen;
};

TEST_F(MultiPortTest, PortsPointBackToTheirChip) {
    // A port needs this pointer to reach its neighbours when register 22 asks for a chip reset.
    for (int i = 0; i < QuarnChip::kPortCount; ++i) EXPECT_EQ(quarn.Port(i).chip, &quarn);
    for (int i = 0; i < OctenChip::kPortCount; ++i) EXPECT_EQ(octen.Port(i).chip, &octen);
}

TEST_F(MultiPortTest, Register22Bit15ResetsEveryPortOfTheChipWithTheLinkUp) {
    quarn.Port(2).WriteReg(22, 0x8000);
    for (int i = 0; i < QuarnChip::kPortCount; ++i) {
        EXPECT_TRUE(IsReset(quarn.Port(i))) << "Quarn port " << i;
        EXPECT_EQ(quarn.Port(i).regs[17], 0x0016) << "Quarn port " << i;
    }
    // The two chips share nothing, so the Quarn's reset must leave the Octen's marks in place.
    for (int i = 0; i < OctenChip::kPortCount; ++i) EXPECT_EQ(octen.Port(i).regs[20], 0x1111) << "Octen port " << i;

    // The lower bits do not matter: 0x8123 resets the chip like 0x8000, and port 7 ends with
    // 0x000B in register 22 as well.
    octen.Port(7).WriteReg(22, 0x8123);
    for (int i = 0; i < OctenChip::kPortCount; ++i) EXPECT_TRUE(IsReset(octen.Port(i))) << "Octen port " << i;
}

TEST_F(MultiPortTest, Register22WithoutBit15IsOnlyStored) {
    quarn.Port(1).WriteReg(22, 0x7FFF);
    EXPECT_EQ(quarn.Port(1).regs[22], 0x7FFF);
    for (int i = 0; i < QuarnChip::kPortCount; ++i) EXPECT_EQ(quarn.Port(i).regs[20], 0x1111);
}

TEST_F(MultiPortTest, Bit15InAnyOtherRegisterResetsNothing) {
    // Includes both neighbours of register 22, 21 (0x15) and 23. Register 0 is left out because
    // its bit 15 does reset the port written to.
    for (int reg : {0x15, 23, 25, 26, 31}) quarn.Port(0).WriteReg(reg, 0x8000);
    for (int i = 0; i < QuarnChip::kPortCount; ++i) EXPECT_EQ(quarn.Port(i).regs[20], 0x1111) << i;
}

TEST_F(MultiPortTest, Register0ResetReachesTheWrittenPortOnly) {
    octen.Port(3).WriteReg(0, 0x8000);
    EXPECT_TRUE(IsReset(octen.Port(3)));
    EXPECT_EQ(octen.Port(3).regs[17], 0x0012);  // link bit clear after a register-0 reset
    for (int i = 0; i < OctenChip::kPortCount; ++i) {
        if (i != 3) {
            EXPECT_EQ(octen.Port(i).regs[20], 0x1111) << "Octen port " << i;
        }
    }
}

TEST_F(MultiPortTest, OtherWritesStayInTheirPort) {
    quarn.Port(0).WriteReg(4, 0x0021);
    // Bit 5 of register 18 puts a Quarn port in loopback, so this also shows that loopback is
    // decided port by port.
    quarn.Port(0).WriteReg(18, 0x0020);
    EXPECT_EQ(quarn.Port(1).regs[4], 0x01E1);
    EXPECT_EQ(quarn.Port(1).regs[18], 0x0000);
    EXPECT_FALSE(quarn.Port(1).IsLoopback());
}

// The chip reset comes before the write's traffic step: it stores 0 in
// registers 25 and 26, so the step finds the traffic model off.
TEST_F(MultiPortTest, ChipResetComesBeforeTheTrafficStep) {
    const auto d = simtest::SeedAndPeek(21, 1);
    quarn.Port(0).WriteReg(26, 0x8000);
    ASSERT_EQ(quarn.Port(0).receivedCount, d[0]);
    quarn.Port(0).WriteReg(22, 0x8000);
    EXPECT_EQ(quarn.Port(0).receivedCount, d[0]);
    // One number in total, taken by the write to register 26. The unchanged count alone would not
    // show whether the second write had drawn a number without counting it.
    EXPECT_EQ(simtest::DrawsTaken(21), 1);
}

TEST_F(MultiPortTest, WritesStillStepTheTrafficModel) {
    const auto d = simtest::SeedAndPeek(22, 3);
    octen.Port(5).WriteReg(26, 0x8000);
    octen.Port(5).WriteReg(22, 0x0001);  // a shared write
    octen.Port(5).WriteReg(0, 0x1140);   // register 0: not shared, still a step
    EXPECT_EQ(octen.Port(5).receivedCount, d[0] + d[1] + d[2]);
    // The write to register 22 steps only the port it was made on, though that register can act on
    // the whole chip.
    EXPECT_EQ(octen.Port(4).receivedCount, 0u);
}

}  // namespace
