// Boards that leave and come back, on the two kinds of USB stack the back
// ends stand on: one that gives each appearance an address of its own and
// knows a dead connection when asked (libusb), and one whose interface path
// never changes (WinUSB), with and without the device node's arrival in its
// listing. Also the firmware wait's end: only a board that left and came
// back is back, wherever it came back, within a bound of wall time.
#include <fstream>
#include <string>
#include <unistd.h>

#include "board_fixture.h"

namespace {

using emu::Event;

struct Stack {
    const char* name;
    bool unchangedPaths;
    bool arrivals;
    // The first request after the board came back finds the old connection
    // dead (nothing in the listing told), so the next listing reconnects.
    bool firstRequestFails;
};

void PrintTo(const Stack& s, std::ostream* os) { *os << s.name; }

class ReturnTest : public BoardTest, public ::testing::WithParamInterface<Stack> {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        emu::Bus().unchangedPaths = GetParam().unchangedPaths;
        emu::Bus().arrivals = GetParam().arrivals;
        // Connected as that stack names it.
        EXPECT_EQ(GetDeviceCount(), 1);
        ASSERT_EQ(OpenDevice(0), device_);
        Output();
    }
    void TearDown() override {
        if (!path_.empty()) std::remove(path_.c_str());
        BoardTest::TearDown();
    }
    const char* EmptyImage() {
        path_ = ::testing::TempDir() + "board_return_" + std::to_string(::getpid()) + ".bin";
        std::ofstream(path_, std::ios::binary).flush();
        return path_.c_str();
    }
    bool ReadReg() {
        uint8_t reg[4] = {};
        return ReadLocalReg(device_, 0, reg);
    }
    std::string path_;
};

TEST_P(ReturnTest, ABoardThatCameBackIsUsedThroughItsObjectAgain) {
    board().Unplug();
    board().PlugIn();
    EXPECT_EQ(GetDeviceCount(), 1);
    EXPECT_EQ(ReadReg(), !GetParam().firstRequestFails);
    if (GetParam().firstRequestFails) {
        EXPECT_EQ(GetDeviceCount(), 1);
        EXPECT_TRUE(ReadReg()) << "the dead connection was kept";
    }
    EXPECT_TRUE(ReadReg());
    EXPECT_EQ(OpenDevice(0), device_);
}

// A board still on the bus at the first polls after the finish is the old
// firmware: the download is a success only once it left and came back.
TEST_P(ReturnTest, FirmwareWaitEndsOnlyAfterTheBoardLeftAndCameBack) {
    board().lingerEnumerations = 2;
    board().absentEnumerations = 2;
    const int before = emu::Bus().enumerations;
    EXPECT_EQ(InstallFirmware(device_, EmptyImage()), 1);
    EXPECT_EQ(board().restarts, 1) << "success reported before the board restarted";
    // Two listings find the old firmware, two no board, the fifth the new one.
    EXPECT_EQ(emu::Bus().enumerations - before, 5);
    EXPECT_TRUE(ReadReg());
}

// Back on another bus (a USB 3 companion controller): the one board new
// since the download is the flashed one, and the host's object takes it,
// also with another board on the bus all along.
TEST_P(ReturnTest, FlashedBoardBackOnAnotherBusIsStillFound) {
    for (const bool otherBoard : {false, true}) {
        SCOPED_TRACE(otherBoard ? "with another board" : "alone");
        if (otherBoard) {
            emu::Bus().Attach("1-7");
            ASSERT_EQ(GetDeviceCount(), 2);
        }
        emu::EmuBoard& flashed = board();
        const std::string place = "2-" + std::to_string(otherBoard ? 2 : 1);
        flashed.onRestart = [&flashed, place] { emu::Bus().MoveTo(flashed, place); };
        EXPECT_EQ(InstallFirmware(device_, EmptyImage()), otherBoard ? 2 : 1);
        EXPECT_TRUE(ReadReg());
        EXPECT_EQ(emu::Bus().events.back().path, place) << "the request went to another board";
        flashed.onRestart = nullptr;
    }
}

// A device that takes seconds to answer during each listing does not stretch
// the wait's 30 s: the bound is one of wall time.
TEST_P(ReturnTest, WaitIsBoundedInWallTime) {
    board().absentEnumerations = -1;
    emu::Bus().listingMs = 5000;
    const uint32_t start = emu::Clock().ticks;
    const int before = emu::Bus().enumerations;
    EXPECT_EQ(InstallFirmware(device_, EmptyImage()), 0);
    EXPECT_LE(emu::Bus().enumerations - before, 30000 / 5500 + 1);
    EXPECT_LT(emu::Clock().ticks - start, 1500u + 30000u + 5500u);
}

INSTANTIATE_TEST_SUITE_P(Stacks, ReturnTest,
                         ::testing::Values(Stack{"libusb", false, false, false},
                                           Stack{"WinUsbWithArrival", true, true, false},
                                           Stack{"WinUsbWithoutArrival", true, false, true}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
