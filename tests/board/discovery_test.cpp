// Discovery, system information and reset, down to the library calls and
// transfers on the emulated bus.
#include <cstdlib>
#include <functional>

#include "board_fixture.h"

namespace {

using emu::Event;

using BoardDiscovery = EmuBoardsTest;

TEST_F(BoardDiscovery, InitTavikStartsTheUsbStackAndRegistersTheBoardInterface) {
    emu::Bus().Attach();
    const bool ok = InitTavik();
    EXPECT_EQ(Output(), "InitTavik called\n");
    EXPECT_TRUE(ok);
    const auto& events = emu::Bus().events;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Event::Start);
    // Registered: the board of that interface is found.
    EXPECT_EQ(GetDeviceCount(), 1);
    EXPECT_EQ(Output(), "GetDeviceCount called\n");
}

TEST_F(BoardDiscovery, FindsOnlyBoardsOfItsInterface) {
    emu::Bus().Attach();
    emu::Bus().Attach().guid = "{00000000-0000-0000-0000-000000000000}";
    emu::Bus().Attach().guid = "{a0c18b8b-194e-4ddb-b688-df8bb90414f0}";  // case is no matter
    InitTavik();
    const int count = GetDeviceCount();
    EXPECT_EQ(Output(), "InitTavik called\nGetDeviceCount called\n");
    EXPECT_EQ(count, 2);
}

// Before any InitTavik of the process: run in a process of its own, as
// another case of this program may have called it already.
TEST(BoardDiscoveryDeathTest, ExportsBeforeInitTavikFindNothingAndSendNothing) {
    const auto body = [] {
        emu::Bus() = emu::UsbBus{};
        emu::Bus().Attach();
        std::fflush(stdout);
        testing::internal::CaptureStdout();
        const int count = GetDeviceCount();
        USB_Device* device = OpenDevice(0);
        uint8_t reg[4] = {};
        const bool read = ReadLocalReg(device, 0, reg);
        std::fflush(stdout);
        const std::string text = testing::internal::GetCapturedStdout();
        const bool right = text == "GetDeviceCount called\nOpenDevice called\n\n\nERROR Reading Register(s)" &&
                           count == 0 && device == nullptr && !read && emu::Bus().events.empty();
        std::fprintf(stderr, right ? "as before InitTavik\n" : "wrong: [%s]\n", text.c_str());
        std::exit(right ? 0 : 1);
    };
    // A fresh program, not a fork of this one with its library state.
    ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(0), "as before InitTavik");
}

TEST_F(BoardTest, GetDeviceCountEnumeratesAgainOnEveryCall) {
    EXPECT_EQ(GetDeviceCount(), 1);
    EXPECT_EQ(GetDeviceCount(), 1);
    EXPECT_EQ(Output(), "GetDeviceCount called\nGetDeviceCount called\n");
    EXPECT_EQ(emu::Bus().Count(Event::List), 2);
    // The device object the host holds stays the one at position 0.
    EXPECT_EQ(OpenDevice(0), device_);
}

TEST_F(BoardTest, OpenDeviceGivesNullOutsideTheLastCount) {
    EXPECT_EQ(OpenDevice(1), nullptr);
    EXPECT_EQ(OpenDevice(-1), nullptr);
    EXPECT_EQ(Output(), "OpenDevice called\nOpenDevice called\n");
    // Opening is not connecting: nothing reaches the bus.
    EXPECT_TRUE(emu::Bus().events.empty());
}

TEST_F(BoardTest, GetSystemInformationReadsTheBoardsBlock) {
    uint8_t info[256] = {};
    EXPECT_TRUE(GetSystemInformation(device_, info));
    EXPECT_EQ(Output(), "Get System Information called\n");
    EXPECT_TRUE(std::equal(info, info + 256, board().systemInfo.begin()));
    const auto log = transfers();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].requestType, 0xC0);
    EXPECT_EQ(log[0].request, 0xA0);
    EXPECT_EQ(log[0].value, 0x0000);
    EXPECT_EQ(log[0].index, 0x0100);
    EXPECT_EQ(log[0].length, 256);
}

TEST_F(BoardTest, ResetSendsTheGuardWordAndPrintsNothing) {
    EXPECT_TRUE(ResetTavik(device_));
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(board().resets, 1);
    const auto log = transfers();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].requestType, 0x40);
    EXPECT_EQ(log[0].value, 0x0101);
    EXPECT_EQ(log[0].index, 0x0100);
    EXPECT_EQ(log[0].length, 4);
    EXPECT_EQ(log[0].data, std::vector<uint8_t>(emu::kResetGuard.begin(), emu::kResetGuard.end()));
}

TEST_F(BoardTest, FailedSystemRequestsReturnFalseAndSayNothingMore) {
    uint8_t info[256] = {};
    board().faults.FailCall(1);
    EXPECT_FALSE(GetSystemInformation(device_, info));
    board().faults.FailCall(1);
    EXPECT_FALSE(ResetTavik(device_));
    EXPECT_EQ(Output(), "Get System Information called\n");
    EXPECT_EQ(board().resets, 0);
}

}  // namespace
