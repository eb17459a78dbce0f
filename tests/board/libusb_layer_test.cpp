// The shipped USB device library over the emulated libusb: boards found by
// what their descriptors declare, connections that follow unplugging and
// plugging back, descriptors that lie about their lengths, and every libusb
// object given back.
#include <gtest/gtest.h>

#include <libusb.h>

#include "emu/board/emu_board.h"
#include "emu/usb/emu_libusb.h"
#include "emu/usb/ms_os_descriptors.h"
#include "board/tavik_dac_intf.h"
#include "board/usb/winusb_lib.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr uint8_t kVendorCode = 0x33;
constexpr char kOtherGuid[] = "{11111111-2222-3333-4444-555555555555}";

enum class Declares { MsOs20, MsOs10, Nothing };
// Which wValue an MS OS 1.0 extended-properties request must carry: the
// interface in the high byte, as Microsoft's document has it, or in the low
// byte with page 0 in the high byte, as Windows asks and Linux's gadget
// framework answers (stalling any other form).
enum class PropsForm { HighByte, LowByte };

// A device with `interfaces` vendor interfaces that declares `guid` on
// interface `itf`, and answers one vendor read (request 0x01) with 4 bytes.
struct Board {
    std::shared_ptr<emu::usb::Device> device = std::make_shared<emu::usb::Device>();
    std::vector<uint8_t> set, props;
    uint8_t propsInterface = 0;
    PropsForm form = PropsForm::HighByte;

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
            const uint16_t wanted =
                form == PropsForm::HighByte ? static_cast<uint16_t>(propsInterface << 8) : propsInterface;
            if (s.requestType == 0xC1 && s.request == kVendorCode && s.index == 5 && !props.empty() &&
                s.value == wanted) {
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

// The MS OS 1.0 request asks as Windows does (interface in the low byte), so
// a Linux gadget's board on interface 1 is found; a device that stalls that
// form is asked once in the high-byte form.
TEST_F(LibusbLayer, ExtendedPropertiesAskedAsWindowsAsksThenInTheOtherForm) {
    struct Case {
        PropsForm form;
        std::vector<uint16_t> values;  // of the properties requests sent
    };
    for (const Case& c : {Case{PropsForm::LowByte, {0x0000, 0x0001}},
                          Case{PropsForm::HighByte, {0x0000, 0x0001, 0x0100}}}) {
        Board board(Declares::MsOs10, emu::kBoardGuid, 2, 1);
        board.form = c.form;
        host.transfers.clear();
        host.Plug(board.device);
        {
            WinUSB_Lib lib;
            ASSERT_TRUE(lib.Register_GUID(emu::kBoardGuid));
            EXPECT_EQ(lib.Enumerate_Devices(), 1);
        }
        std::vector<uint16_t> values;
        for (const auto& t : host.transfers)
            if (t.setup.requestType == 0xC1 && t.setup.index == 5) values.push_back(t.setup.value);
        EXPECT_EQ(values, c.values);
        host.UnplugAll();
    }
}

// usbfs carries at most 4096 bytes in a control transfer's data stage, and
// libusb refuses a longer one before anything reaches the device.
TEST_F(LibusbLayer, ControlTransfersStopAtUsbfsLimit) {
    Board board(Declares::MsOs20, emu::kBoardGuid);
    host.Plug(board.device);
    WinUSB_Lib lib;
    ASSERT_TRUE(lib.Register_GUID(emu::kBoardGuid));
    ASSERT_EQ(lib.Enumerate_Devices(), 1);
    EXPECT_EQ(USB_Device::Max_Transfer_Length(), 4096u);
    std::vector<uint8_t> buffer(4097);
    for (const uint16_t length : {4096, 4097}) {
        const size_t before = host.transfers.size();
        uint32_t moved = 1;
        lib.Device(0)->Control_Transfer(CTL_DIR_HOST_TO_DEVICE, CTL_REQ_VENDOR, CTL_TARGET_DEVICE, 0x02, 0, 0, length,
                                        buffer.data(), length, &moved);
        EXPECT_EQ(host.transfers.size(), before + (length <= 4096 ? 1 : 0)) << length;
        EXPECT_EQ(moved, 0u);
    }
    // The emulated libusb itself, as the real one.
    libusb_context* ctx = nullptr;
    ASSERT_EQ(libusb_init(&ctx), 0);
    libusb_device** list = nullptr;
    ASSERT_EQ(libusb_get_device_list(ctx, &list), 1);
    libusb_device_handle* h = nullptr;
    ASSERT_EQ(libusb_open(list[0], &h), 0);
    const size_t before = host.transfers.size();
    EXPECT_EQ(libusb_control_transfer(h, 0x40, 0x02, 0, 0, buffer.data(), 4097, 100), LIBUSB_ERROR_INVALID_PARAM);
    EXPECT_EQ(host.transfers.size(), before);
    libusb_close(h);
    libusb_free_device_list(list, 1);
    libusb_exit(ctx);
    host.UnplugAll();
}

// A board that left and came back at the same bus address (the bus gave the
// address again) is listed as if it had never left; its object's dead
// connection is found and replaced, with or without hotplug events.
TEST_F(LibusbLayer, ABoardBackAtTheSameAddressIsConnectedAgain) {
    for (const bool hotplug : {true, false}) {
        SCOPED_TRACE(hotplug ? "hotplug" : "no hotplug");
        host.hotplug = hotplug;
        Board board(Declares::MsOs20, emu::kBoardGuid);
        int id = host.Plug(board.device, 42);
        WinUSB_Lib lib;
        ASSERT_TRUE(lib.Register_GUID(emu::kBoardGuid));
        ASSERT_EQ(lib.Enumerate_Devices(), 1);
        USB_Device* object = lib.Device(0);
        host.Unplug(id);
        id = host.Plug(board.device, 42);
        ASSERT_EQ(lib.Enumerate_Devices(), 1);
        EXPECT_EQ(lib.Device(0), object);
        uint8_t bytes[4] = {};
        EXPECT_TRUE(ReadFour(object, bytes)) << "the dead connection was kept";
        EXPECT_EQ(host.handles, 1);
        host.UnplugAll();
        EXPECT_EQ(lib.Enumerate_Devices(), 0);
    }
    host.hotplug = true;
}

// Every device on the system is asked what it declares once per process,
// with short time-outs: listing again (as the firmware wait does every
// 500 ms) sends nothing more to the devices that are no board.
TEST_F(LibusbLayer, ListingAsksEachDeviceOnce) {
    Board board(Declares::MsOs20, emu::kBoardGuid), keyboard(Declares::Nothing, ""),
        other(Declares::MsOs10, kOtherGuid);
    uint8_t port = 1;
    std::vector<int> ids;
    for (Board* b : {&keyboard, &board, &other}) {
        b->device->portPath = {port++};
        ids.push_back(host.Plug(b->device));
    }
    host.transfers.clear();
    WinUSB_Lib lib;
    ASSERT_TRUE(lib.Register_GUID(emu::kBoardGuid));
    ASSERT_EQ(lib.Enumerate_Devices(), 1);
    const size_t first = host.transfers.size();
    EXPECT_GT(first, 0u);
    for (const auto& t : host.transfers) EXPECT_LE(t.timeoutMs, 200u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lib.Enumerate_Devices(), 1);
    EXPECT_EQ(host.transfers.size(), first);
    host.UnplugAll();
}

// The whole library over a stack without hotplug events (no udev): the
// board restarts after a download and comes back at a new address, which
// the context kept from before can't know of.
TEST_F(LibusbLayer, FirmwareDownloadFindsTheBoardBackWithoutHotplug) {
    host.hotplug = false;
    emu::EmuBoard emuBoard;
    auto device = std::make_shared<emu::usb::Device>();
    device->deviceDescriptor = emu::usb::DeviceDescriptor(0x1D50, 0x6100);
    device->configurations = {emu::usb::ConfigurationDescriptor(1, {0xFF})};
    const std::vector<uint8_t> set = emu::usb::MsOs20Set(emu::kBoardGuid, 0);
    device->bos = emu::usb::MsOs20Bos(static_cast<uint16_t>(set.size()), kVendorCode);
    int id = 0;
    bool away = false;
    device->handler = [&](const emu::usb::Setup& s, std::vector<uint8_t>& data) -> int {
        if (s.requestType == 0xC0 && s.request == kVendorCode && s.index == 7) {
            data = set;
            return static_cast<int>(data.size());
        }
        const int restarts = emuBoard.restarts;
        const auto moved = emuBoard.Handle(s.requestType, s.request, s.value, s.index, s.length, data);
        if (emuBoard.restarts != restarts) {
            host.Unplug(id);  // it drops off the bus as it restarts
            away = true;
        }
        return moved ? static_cast<int>(*moved) : LIBUSB_ERROR_PIPE;
    };
    host.beforeListing = [&] {
        if (away && emuBoard.Enumerated()) {
            away = false;
            id = host.Plug(device);
        }
    };
    id = host.Plug(device);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(InitTavik());
    ASSERT_EQ(GetDeviceCount(), 1);
    USB_Device* board = OpenDevice(0);
    const std::string path = ::testing::TempDir() + "board_nohotplug.bin";
    FILE* image = std::fopen(path.c_str(), "wb");
    ASSERT_NE(image, nullptr);
    std::fputs("firmware", image);
    std::fclose(image);
    EXPECT_EQ(InstallFirmware(board, path.c_str()), 1);
    uint8_t reg[4] = {};
    EXPECT_TRUE(ReadLocalReg(board, 0, reg));
    testing::internal::GetCapturedStdout();
    std::remove(path.c_str());
    EXPECT_EQ(emuBoard.restarts, 1);
    EXPECT_EQ(host.contexts, 1) << "a context kept for each listing";
    host.beforeListing = nullptr;
    host.UnplugAll();
    host.hotplug = true;
    EXPECT_EQ(GetDeviceCount(), 0);
}

}  // namespace
