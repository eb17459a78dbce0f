// The shipped USB device library over the emulated libusb: boards found by
// what their descriptors declare, connections that follow unplugging and
// plugging back, descriptors that lie about their lengths, and every libusb
// object given back.
#include <gtest/gtest.h>

#include <libusb.h>

#include "emu/board/emu_board.h"
#include "emu/usb/emu_libusb.h"
#include "emu/usb/ms_os_descriptors.h"
#include "board/usb/winusb_lib.h"

#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr uint8_t kVendorCode = 0x33;
constexpr char kOtherGuid[] = "{11111111-2222-3333-4444-555555555555}";

enum class Declares { MsOs20, MsOs10, Nothing };

// A device with `interfaces` vendor interfaces that declares `guid` on
// interface `itf`, and answers one vendor read (request 0x01) with 4 bytes.
struct Board {
    std::shared_ptr<emu::usb::Device> device = std::make_shared<emu::usb::Device>();
    std::vector<uint8_t> set, props;
    uint8_t propsInterface = 0;

    Board(Declares how, const std::string& guid, uint8_t interfaces = 1, uint8_t itf = 0) {
        emu::usb::Device& d = *device;
        d.deviceDescriptor = emu::usb::DeviceDescriptor(0x1D50, 0x6100);
        d.configurations = {emu::usb::ConfigurationDescriptor(1, std::vector<uint8_t>(interfaces, 0xFF))};
        if (how == Declares::MsOs20) {
            set = emu::usb::MsOs20Set(guid, itf);
            d.bos = emu::usb::MsOs20Bos(static_cast<uint16_t>(set.size()), kVendorCode);
        } else if (how == Declares::MsOs10) {
            d.strings = {{0xEE, emu::usb::MsOs10String(kVendorCode)}};
            props = emu::usb::MsOs10Properties(guid);
            propsInterface = itf;
        }
        d.handler = [this](const emu::usb::Setup& s, std::vector<uint8_t>& data) -> int {
            if (s.requestType == 0xC0 && s.request == kVendorCode && s.index == 7 && !set.empty()) {
                data = set;
                return static_cast<int>(data.size());
            }
            if (s.requestType == 0xC1 && s.request == kVendorCode && s.index == 5 && !props.empty() &&
                s.value >> 8 == propsInterface) {
                data = props;
                return static_cast<int>(data.size());
            }
            if (s.requestType == 0xC0 && s.request == 0x01) {
                data = {1, 2, 3, 4};
                return 4;
            }
            return LIBUSB_ERROR_PIPE;
        };
    }
};

class LibusbLayer : public ::testing::Test {
protected:
    emu::usb::Host& host = emu::usb::LibUsb();
    void TearDown() override {
        EXPECT_TRUE(host.misuse.empty()) << host.misuse.front();
        EXPECT_EQ(host.deviceLists, 0);
        EXPECT_EQ(host.parsedDescriptors, 0);
    }
    static bool ReadFour(USB_Device* d, uint8_t* out) {
        uint32_t moved = 0;
        return d->Control_Transfer(CTL_DIR_DEVICE_TO_HOST, CTL_REQ_VENDOR, CTL_TARGET_DEVICE, 0x01, 0, 0, 4, out, 4,
                                   &moved) &&
               moved == 4;
    }
};

TEST_F(LibusbLayer, FindsTheBoardsThatDeclareTheGuidAndConnectsOnlyThem) {
    Board ms20(Declares::MsOs20, emu::kBoardGuid, 3, 2), ms10(Declares::MsOs10, emu::kBoardGuid, 2, 1);
    Board other(Declares::MsOs20, kOtherGuid), silent(Declares::Nothing, "");
    uint8_t port = 1;
    for (Board* b : {&other, &ms20, &silent, &ms10}) {
        b->device->portPath = {port++};  // each at a port of its own
        ASSERT_GT(host.Plug(b->device), 0);
    }
    {
        WinUSB_Lib lib;
        ASSERT_TRUE(lib.Register_GUID(emu::kBoardGuid));
        EXPECT_EQ(lib.Enumerate_Devices(), 2);
        EXPECT_EQ(host.handles, 2);  // the others were opened to look and closed again
        EXPECT_EQ(host.claims, 2);
        uint8_t bytes[4] = {};
        for (int i = 0; i < 2; ++i) {
            ASSERT_NE(lib.Device(i), nullptr);
            EXPECT_TRUE(ReadFour(lib.Device(i), bytes));
            EXPECT_EQ(bytes[3], 4);
        }
        EXPECT_EQ(lib.Device(2), nullptr);
    }
    // The device objects are the process's: they outlive the library object
    // and hold their boards until a listing finds them gone.
    EXPECT_EQ(host.handles, 2);
    host.UnplugAll();
    WinUSB_Lib later;
    ASSERT_TRUE(later.Register_GUID(emu::kBoardGuid));
    EXPECT_EQ(later.Enumerate_Devices(), 0);
    EXPECT_EQ(host.handles, 0);
    EXPECT_EQ(host.claims, 0);
    EXPECT_EQ(host.contexts, 1);  // one for the process, however many library objects
    EXPECT_EQ(host.deviceObjects, 0);
}

TEST_F(LibusbLayer, AnUnpluggedBoardIsDroppedAndItsObjectServesItAgainWhenItIsBack) {
    Board board(Declares::MsOs20, emu::kBoardGuid);
    int id = host.Plug(board.device);
    WinUSB_Lib lib;
    ASSERT_TRUE(lib.Register_GUID(emu::kBoardGuid));
    ASSERT_EQ(lib.Enumerate_Devices(), 1);
    USB_Device* object = lib.Device(0);
    uint8_t bytes[4] = {};

    host.Unplug(id);
    EXPECT_FALSE(ReadFour(object, bytes));
    EXPECT_EQ(lib.Enumerate_Devices(), 0);
    EXPECT_EQ(host.handles, 0);

    id = host.Plug(board.device);  // a new device object, a new address
    ASSERT_EQ(lib.Enumerate_Devices(), 1);
    EXPECT_EQ(lib.Device(0), object);
    EXPECT_TRUE(ReadFour(object, bytes));
    EXPECT_EQ(host.handles, 1);
    // Enumerating again keeps the live connection.
    const size_t before = host.transfers.size();
    ASSERT_EQ(lib.Enumerate_Devices(), 1);
    EXPECT_EQ(host.transfers.size(), before);
    host.UnplugAll();
}

TEST_F(LibusbLayer, FailedOpensAndClaimsLeaveNothingOpen) {
    Board board(Declares::MsOs20, emu::kBoardGuid);
    host.Plug(board.device);
    WinUSB_Lib lib;
    ASSERT_TRUE(lib.Register_GUID(emu::kBoardGuid));
    board.device->openFaults.FailCall(1);
    EXPECT_EQ(lib.Enumerate_Devices(), 0);
    board.device->claimFaults.FailCall(1);
    EXPECT_EQ(lib.Enumerate_Devices(), 0);
    EXPECT_EQ(host.handles, 0);
    board.device->kernelDriver = true;  // detached by the claim
    EXPECT_EQ(lib.Enumerate_Devices(), 1);
    EXPECT_EQ(host.handles, 1);
    EXPECT_EQ(host.claims, 1);
    host.UnplugAll();
}

// Descriptors whose length fields promise more than they hold, or nothing:
// nothing read past what the device sent, nothing kept, and no board found
// unless what did arrive declares it.
TEST_F(LibusbLayer, DescriptorsThatLieAboutTheirLengths) {
    struct Case {
        const char* what;
        Declares how;
        std::function<void(Board&)> spoil;
        int found = 0;
    };
    const Case cases[] = {
        {"BOS longer than sent", Declares::MsOs20, [](Board& b) { b.device->bos[2] = 0xFF; }, 1},
        {"BOS header only", Declares::MsOs20, [](Board& b) { b.device->bos.resize(5); }},
        {"capability longer than the BOS", Declares::MsOs20, [](Board& b) { b.device->bos[5] = 60; }},
        {"set length zero", Declares::MsOs20, [](Board& b) { b.device->bos[29] = b.device->bos[30] = 0; }},
        {"set cut short", Declares::MsOs20, [](Board& b) { b.set.resize(b.set.size() / 2); }},
        {"property name longer than the property", Declares::MsOs20, [](Board& b) { b.set[24] = 0xF0; }},
        {"MS OS string cut short", Declares::MsOs10, [](Board& b) { b.device->strings[0].second.resize(10); }},
        {"properties counted beyond the first", Declares::MsOs10, [](Board& b) { b.props[8] = 9; }, 1},
        {"no properties counted", Declares::MsOs10, [](Board& b) { b.props[8] = 0; }},
        {"property section longer than the block", Declares::MsOs10, [](Board& b) { b.props[12] = 0xFF; }},
        {"configuration with no interface", Declares::MsOs10,
         [](Board& b) { b.device->configurations = {emu::usb::ConfigurationDescriptor(1, {})}; }},
        {"configuration unreadable", Declares::MsOs10, [](Board& b) { b.device->configurations[0].resize(4); }},
    };
    for (const Case& c : cases) {
        Board board(c.how, emu::kBoardGuid);
        c.spoil(board);
        host.Plug(board.device);
        {
            WinUSB_Lib lib;
            ASSERT_TRUE(lib.Register_GUID(emu::kBoardGuid));
            EXPECT_EQ(lib.Enumerate_Devices(), c.found) << c.what;
            EXPECT_EQ(host.handles, c.found) << c.what;
        }
        host.UnplugAll();
        // The board's object lets go of it at the next listing.
        WinUSB_Lib after;
        ASSERT_TRUE(after.Register_GUID(emu::kBoardGuid));
        EXPECT_EQ(after.Enumerate_Devices(), 0) << c.what;
        EXPECT_EQ(host.deviceObjects, 0) << c.what;
    }
}

}  // namespace
