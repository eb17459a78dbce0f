// The bytes and delays of one bit in each wiring, with the wiring chosen the
// way a script chooses it: by the cable type of the configuration run.
#include "lpt/lpt_line.h"
#include "lpt_fixture.h"

#include <gtest/gtest.h>

namespace {

using lpttest::AddLpt1;
using lpttest::kBase;

enum class Op { WriteOne, WriteZero, Read };

struct BitCase {
    int cableType;
    emu::Cable cable;
    Op op;
    const char* trace;
};

void PrintTo(const BitCase& c, std::ostream* os) { *os << "cable type " << c.cableType << ": " << c.trace; }

class OneBit : public ::testing::TestWithParam<BitCase> {};

TEST_P(OneBit, PutsTheTabledBytesWithTheirDelays) {
    const BitCase& c = GetParam();
    emu::EmuParallelPort& port = AddLpt1(c.cable);
    ConfigureInterfaces(0, 0, 0, 0, 0, c.cableType);
    LptInit();
    LptWriteBit(kBase, 1);  // leave the line released, as every frame does before its reads
    port.ClearTrace();

    uint8_t sampled = 0;
    switch (c.op) {
        case Op::WriteOne: LptWriteBit(kBase, 1); break;
        case Op::WriteZero: LptWriteBit(kBase, 0); break;
        case Op::Read: sampled = LptReadBit(kBase); break;
    }
    EXPECT_EQ(port.TraceText(), c.trace);
    if (c.op == Op::Read) {
        EXPECT_EQ(sampled, 0x80);  // nobody drives: the idle line
    }
}

constexpr emu::Cable kDefault = emu::Cable::Default;
constexpr const char* kDefaultOne = "delay data=3F delay data=7F";
constexpr const char* kDefaultZero = "delay data=BF delay data=FF";
constexpr const char* kDefaultRead = "delay data=3F delay data=7F status?FF";

INSTANTIATE_TEST_SUITE_P(
    Wirings, OneBit,
    ::testing::Values(
        BitCase{1, kDefault, Op::WriteOne, kDefaultOne}, BitCase{1, kDefault, Op::WriteZero, kDefaultZero},
        BitCase{1, kDefault, Op::Read, kDefaultRead},
        // Every cable type but 2 and 3 is the default wiring.
        BitCase{0, kDefault, Op::WriteOne, kDefaultOne}, BitCase{4, kDefault, Op::WriteZero, kDefaultZero},
        BitCase{-1, kDefault, Op::Read, kDefaultRead},
        BitCase{2, emu::Cable::ControlClock, Op::WriteOne, "delay ctrl=04 delay data=7F delay ctrl=0C"},
        BitCase{2, emu::Cable::ControlClock, Op::WriteZero, "delay ctrl=04 delay data=FF delay ctrl=0C"},
        BitCase{2, emu::Cable::ControlClock, Op::Read, "ctrl=04 delay ctrl=0C delay status?FF"},
        BitCase{3, emu::Cable::Bidirectional, Op::WriteOne, "delay data=BF delay data=FF"},
        BitCase{3, emu::Cable::Bidirectional, Op::WriteZero, "delay data=3F delay data=7F"},
        BitCase{3, emu::Cable::Bidirectional, Op::Read, "data=BF delay data=FF delay ctrl=6C data?FF ctrl=0C"}));

}  // namespace
