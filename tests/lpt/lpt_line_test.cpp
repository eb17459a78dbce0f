// The bytes and delays of one bit in each wiring, on a line built from the
// cable type and the port's access as the back end builds it for every
// operation.
#include "emu/clock.h"
#include "lpt/kernel_port_access.h"
#include "lpt/lpt_line.h"
#include "lpt_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    ConfigureInterfaces(0, 0, 0x1, 0, 0, c.cableType);  // the run that claims the port
    LptLine line = LptLineOf(kBase, c.cableType);
    line.access = LptAccessOf(1);
    LptWriteBit(line, 1);  // leave the line released, as every frame does before its reads
    port.ClearTrace();

    uint8_t sampled = 0;
    switch (c.op) {
        case Op::WriteOne: LptWriteBit(line, 1); break;
        case Op::WriteZero: LptWriteBit(line, 0); break;
        case Op::Read: sampled = LptReadBit(line); break;
    }
    EXPECT_EQ(port.TraceText(), lpttest::OnThisPath(c.trace));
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

// The port access is a part of the line: another one in its place gets every
// register access of a frame, with its own context, and the port none.
std::vector<std::string> accesses;
int recorderContext = 0;
uint8_t RecordRead(void* context, uint16_t address) {
    EXPECT_EQ(context, &recorderContext);
    accesses.push_back("r" + std::to_string(address));
    return 0xFF;
}
void RecordWrite(void* context, uint16_t address, uint8_t value) {
    EXPECT_EQ(context, &recorderContext);
    accesses.push_back("w" + std::to_string(address) + "=" + std::to_string(value));
}

TEST(LineAccess, AnotherPortAccessTakesEveryRegisterAccess) {
    emu::EmuParallelPort& port = AddLpt1();
    LptInit();
    const LptPortAccess recorder = {RecordRead, RecordWrite, &recorderContext};
    LptLine line = LptLineOf(kBase, 3);
    line.access = &recorder;
    const int64_t start = emu::Clock().counter;
    LptWriteBit(line, 0);
    EXPECT_EQ(LptReadBit(line), 0x80);
    EXPECT_THAT(accesses, ::testing::ElementsAre("w888=63", "w888=127", "w888=191", "w888=255", "w890=108",
                                                 "r888", "w890=12"));
    EXPECT_EQ(port.TraceText(), "") << "no register access";
    EXPECT_GE(emu::Clock().counter - start, 4 * static_cast<int64_t>(ticksPerMicrosecond)) << "the four delays";
    EXPECT_EQ(emu::Lpt().enableCalls, 0u);
    EXPECT_EQ(emu::Lpt().kernel.ioctls, 0u);
}

}  // namespace
