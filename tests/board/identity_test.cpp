// Two boards on the emulated bus: each device object belongs to its board
// (where it is plugged in), whatever position the bus lists it at, and a
// pointer that is not one of the library's objects is never followed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "board_fixture.h"

namespace {

using emu::Event;

constexpr uint16_t kWhoReg = 0x0001;  // holds each board's own mark

class TwoBoards : public EmuBoardsTest {
protected:
    void SetUp() override {
        EmuBoardsTest::SetUp();
        a_ = &emu::Bus().Attach("3-1.2");
        b_ = &emu::Bus().Attach("3-1.4");
        Mark();
        InitTavik();
        ASSERT_EQ(GetDeviceCount(), 2);
        da_ = OpenDevice(0);
        db_ = OpenDevice(1);
        Output();
        emu::Bus().events.clear();
        ASSERT_NE(da_, nullptr);
        ASSERT_NE(db_, nullptr);
        ASSERT_NE(da_, db_);
    }
    void TearDown() override {
        EmuBoardsTest::TearDown();
        if (!image_.empty()) std::remove(image_.c_str());
    }
    void Mark() {
        a_->localRegs[kWhoReg] = {0xA, 0, 0, 0};
        b_->localRegs[kWhoReg] = {0xB, 0, 0, 0};
    }

    // The mark of the board that answers on `device`, or -1 when the read fails.
    int WhoAnswers(USB_Device* device) {
        uint8_t value[4] = {};
        return ReadLocalReg(device, kWhoReg, value) ? value[0] : -1;
    }

    // Transfers that reached the board at `path` since the log was cleared.
    static int TransfersTo(const std::string& path) {
        int n = 0;
        for (const Event& e : emu::Bus().events) n += e.kind == Event::Control && e.path == path;
        return n;
    }

    const char* EmptyImage() {
        image_ = ::testing::TempDir() + "identity_image_" + std::to_string(::getpid()) + ".bin";
        std::ofstream(image_, std::ios::binary).flush();
        return image_.c_str();
    }

    emu::EmuBoard* a_ = nullptr;
    emu::EmuBoard* b_ = nullptr;
    USB_Device* da_ = nullptr;
    USB_Device* db_ = nullptr;
    std::string image_;
};

TEST_F(TwoBoards, AnObjectWhoseBoardIsGoneFailsUntilThatBoardReturns) {
    a_->Unplug();
    EXPECT_EQ(GetDeviceCount(), 1);
    EXPECT_EQ(OpenDevice(0), db_) << "the remaining board's own object moves up";
    EXPECT_EQ(OpenDevice(1), nullptr);
    Output();
    EXPECT_EQ(WhoAnswers(db_), 0xB);
    EXPECT_EQ(WhoAnswers(da_), -1);
    EXPECT_EQ(Output(), "\n\nRegister Read Response... [0001 / 11 (0000000B)]\n\nERROR Reading Register(s)");
    // A plain count again changes nothing.
    EXPECT_EQ(GetDeviceCount(), 1);
    EXPECT_EQ(WhoAnswers(da_), -1);
    EXPECT_EQ(TransfersTo("3-1.2"), 0) << "nothing is sent for a board that is gone";

    a_->PlugIn();
    EXPECT_EQ(GetDeviceCount(), 2);
    EXPECT_EQ(WhoAnswers(da_), 0xA);
    EXPECT_EQ(WhoAnswers(db_), 0xB);
    EXPECT_EQ(OpenDevice(0), da_);
    EXPECT_EQ(OpenDevice(1), db_);
}

TEST_F(TwoBoards, AnotherListingOrderRebindsNothing) {
    auto& boards = emu::Bus().boards;
    for (int round = 0; round < 4; ++round) {
        std::swap(boards[0], boards[1]);
        EXPECT_EQ(GetDeviceCount(), 2) << round;
        EXPECT_EQ(WhoAnswers(da_), 0xA) << round;
        EXPECT_EQ(WhoAnswers(db_), 0xB) << round;
    }
    // Positions follow the listing; the objects stay with their boards.
    std::swap(boards[0], boards[1]);
    GetDeviceCount();
    EXPECT_EQ(OpenDevice(0), db_);
    EXPECT_EQ(OpenDevice(1), da_);
    EXPECT_EQ(emu::Bus().Count(Event::Open), 0) << "a board held stays held: no second open, no reopen";
    EXPECT_EQ(emu::Bus().Count(Event::Close), 0);
}

TEST_F(TwoBoards, ALaterInitTavikSharesTheBoardsObjects) {
    ASSERT_TRUE(InitTavik());
    EXPECT_EQ(GetDeviceCount(), 2);
    EXPECT_EQ(OpenDevice(0), da_);
    EXPECT_EQ(OpenDevice(1), db_);
    EXPECT_EQ(emu::Bus().Count(Event::Open), 0) << "a board another object holds is never opened again";
    EXPECT_EQ(WhoAnswers(da_), 0xA);
    EXPECT_EQ(WhoAnswers(db_), 0xB);
}

struct ReturnCase {
    const char* name;
    int absentEnumerations;  // of the flashed board; negative: it never comes back
    int result;
};

class FirmwareWait : public TwoBoards, public ::testing::WithParamInterface<ReturnCase> {};

TEST_P(FirmwareWait, EndsOnlyWhenTheFlashedBoardIsBack) {
    b_->absentEnumerations = GetParam().absentEnumerations;
    emu::Console().terminal = false;
    EXPECT_EQ(InstallFirmware(db_, EmptyImage()), GetParam().result);
    EXPECT_EQ(b_->restarts, 1);
    const int listings = emu::Bus().Count(Event::List);
    if (GetParam().absentEnumerations < 0) {
        EXPECT_GE(listings, 50) << "the other board must not end the wait";
        EXPECT_EQ(WhoAnswers(db_), -1);
    } else {
        EXPECT_EQ(listings, GetParam().absentEnumerations + 1);
        EXPECT_EQ(WhoAnswers(db_), 0xB);
    }
    EXPECT_EQ(WhoAnswers(da_), 0xA) << "the other board's object is untouched";
}

INSTANTIATE_TEST_SUITE_P(Board, FirmwareWait,
                         ::testing::Values(ReturnCase{"NeverBack", -1, 0}, ReturnCase{"BackOnTheThirdLook", 2, 2}),
                         [](const auto& p) { return std::string(p.param.name); });

// Whatever a host passes that is not a device object of the library is a
// null device: the same text, 0, nothing sent.
TEST_F(TwoBoards, APointerThatIsNoDeviceObjectIsANullDevice) {
    int local = 0;
    auto heap = std::make_unique<uint8_t[]>(64);
    const std::vector<USB_Device*> strays = {reinterpret_cast<USB_Device*>(1), reinterpret_cast<USB_Device*>(&local),
                                             reinterpret_cast<USB_Device*>(heap.get()),
                                             reinterpret_cast<USB_Device*>(reinterpret_cast<uintptr_t>(da_) + 1)};
    const char* image = EmptyImage();
    const std::vector<std::function<int(USB_Device*)>> calls = {
        [](USB_Device* d) { return ResetTavik(d); },
        [](USB_Device* d) {
            uint8_t v[4] = {1, 2, 3, 4};
            return WriteLocalReg(d, 2, v);
        },
        [](USB_Device* d) { return StartSWIF(d); },
        [image](USB_Device* d) { return InstallFirmware(d, image); },
    };
    for (size_t i = 0; i < calls.size(); ++i) {
        const int nullResult = calls[i](nullptr);
        const std::string nullText = Output();
        for (USB_Device* stray : strays) {
            EXPECT_EQ(calls[i](stray), nullResult) << "call " << i;
            EXPECT_EQ(Output(), nullText) << "call " << i;
        }
        EXPECT_EQ(nullResult, 0);
    }
    EXPECT_TRUE(emu::Bus().events.empty()) << "nothing reached the bus";
    EXPECT_EQ(heap[0], 0);
}

}  // namespace
