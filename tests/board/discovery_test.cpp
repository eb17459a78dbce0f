// Discovery, system information and reset, down to the library calls and
// transfers on the emulated bus.
#include <functional>

#include "board_fixture.h"

namespace {

using emu::Event;

std::string CaptureOf(const std::function<void()>& body) {
    testing::internal::CaptureStdout();
    body();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

TEST(BoardDiscovery, InitTavikStartsTheUsbStackAndRegistersTheBoardInterface) {
    emu::Bus().Attach();
    bool ok = false;
    EXPECT_EQ(CaptureOf([&] { ok = InitTavik(); }), "InitTavik called\n");
    EXPECT_TRUE(ok);
    const auto& events = emu::Bus().events;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Event::Start);
    // Registered: the board of that interface is found.
    EXPECT_EQ(CaptureOf([] { EXPECT_EQ(GetDeviceCount(), 1); }), "GetDeviceCount called\n");
}

TEST(BoardDiscovery, FindsOnlyBoardsOfItsInterface) {
    emu::Bus().Attach();
    emu::Bus().Attach().guid = "{00000000-0000-0000-0000-000000000000}";
    emu::Bus().Attach().guid = "{a0c18b8b-194e-4ddb-b688-df8bb90414f0}";  // case is no matter
    int count = 0;
    EXPECT_EQ(CaptureOf([&] {
                  InitTavik();
                  count = GetDeviceCount();
              }),
              "InitTavik called\nGetDeviceCount called\n");
    EXPECT_EQ(count, 2);
}

TEST(BoardDiscovery, ExportsBeforeInitTavikFindNothingAndSendNothing) {
    emu::Bus().Attach();
    int count = -1;
    USB_Device* device = reinterpret_cast<USB_Device*>(1);
    uint8_t reg[4] = {};
    bool read = true;
    EXPECT_EQ(CaptureOf([&] {
                  count = GetDeviceCount();
                  device = OpenDevice(0);
                  read = ReadLocalReg(device, 0, reg);
              }),
              "GetDeviceCount called\nOpenDevice called\n\n\nERROR Reading Register(s)");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(device, nullptr);
    EXPECT_FALSE(read);
    EXPECT_TRUE(emu::Bus().events.empty());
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
