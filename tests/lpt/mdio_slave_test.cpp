// The emulated MDIO slave takes only whole clause-22 frames.
#include "emu/lpt/mdio_slave.h"
#include "emu/phy/register_phy.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Clocks a frame given as '0'/'1' characters (spaces ignored) into the slave;
// 'r' clocks a released line and collects what the slave drives after it.
std::string Clock(emu::MdioSlave& slave, const std::string& bits) {
    std::string driven;
    for (char c : bits) {
        if (c == ' ') continue;
        const bool line = c == 'r' ? slave.Drive() : c == '1';
        slave.RisingEdge(line);
        if (c == 'r') driven += slave.Drive() ? '1' : '0';
    }
    return driven;
}

const std::string kOnes32(32, '1');
const std::string kReadReg3At5 = "01 10 00101 00011 1";
const std::string kWriteReg3At5 = "01 01 00101 00011 10 1010101111001101 1";

struct SlaveCase {
    const char* what;
    std::string frame;
    size_t frames;
};

void PrintTo(const SlaveCase& c, std::ostream* os) { *os << c.what; }

class Slave : public ::testing::TestWithParam<SlaveCase> {};

TEST_P(Slave, DecodesOnlyWholeFrames) {
    emu::MdioSlave slave;
    emu::RegisterPhy phy(0x5158, 0x2D90);
    slave.Place(5, &phy);
    Clock(slave, GetParam().frame);
    EXPECT_EQ(slave.frames.size(), GetParam().frames) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, Slave,
    ::testing::Values(SlaveCase{"32 preamble ones", kOnes32 + kWriteReg3At5, 1},
                      SlaveCase{"31 preamble ones", kOnes32.substr(1) + kWriteReg3At5, 0},
                      SlaveCase{"opcode 11", kOnes32 + "01 11 00101 00011 10 1010101111001101 1", 0},
                      SlaveCase{"opcode 00", kOnes32 + "01 00 00101 00011 10 1010101111001101 1", 0},
                      SlaveCase{"start 00", kOnes32 + "00 01 00101 00011 10 1010101111001101 1", 0},
                      SlaveCase{"write turnaround 11", kOnes32 + "01 01 00101 00011 11 1010101111001101 1", 0},
                      SlaveCase{"two frames back to back", kOnes32 + kWriteReg3At5 + kOnes32 + kWriteReg3At5, 2}));

TEST(Slave, ReadIsAnsweredMostSignificantBitFirst) {
    emu::MdioSlave slave;
    emu::RegisterPhy phy(0x5158, 0x2D90);
    slave.Place(5, &phy);
    Clock(slave, kOnes32);
    Clock(slave, "01 10 00101 00011");
    EXPECT_EQ(Clock(slave, "r"), "0");  // the slave's half of the turnaround
    EXPECT_EQ(Clock(slave, std::string(16, 'r')), "0010110110010000");
}

TEST(Slave, EmptyAddressLeavesTheLineToItsPullUp) {
    emu::MdioSlave slave;
    Clock(slave, kOnes32 + kReadReg3At5);
    EXPECT_EQ(Clock(slave, std::string(16, 'r')), std::string(16, '1'));
    ASSERT_EQ(slave.frames.size(), 1u);
    EXPECT_FALSE(slave.frames[0].answered);
}

}  // namespace
