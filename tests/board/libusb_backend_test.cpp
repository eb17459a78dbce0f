// The libusb back end and the USB core over fake libusb calls: devices at
// chosen ports and addresses that answer their MS OS 2.0 descriptors, and a
// count of every open and claim. No real USB stack is touched.
#include <gtest/gtest.h>

#include <libusb.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "board/usb/usb_backend.h"
#include "board/usb/winusb_lib.h"
#include "ms_os_builders.h"

// The fake stack. Its devices are listed in the order of `listing`.
struct libusb_context {};
struct libusb_device {
    uint8_t bus = 1;
    std::vector<uint8_t> ports;
    uint8_t address = 0;
    std::vector<uint8_t> bos;  // empty: a device that is no board
    std::vector<uint8_t> set;
    int opens = 0;     // handles ever opened
    int openNow = 0;
    int claims = 0;
};
struct libusb_device_handle {
    libusb_device* device;
};

namespace {

constexpr char kGuid[] = "{A0C18B8B-194E-4DDB-B688-DF8BB90414F0}";
constexpr uint8_t kVendorCode = 0x21;
constexpr uint8_t kRegMultiSz = 7;

libusb_context g_context;
std::deque<libusb_device> g_devices;
std::vector<libusb_device*> g_listing;

libusb_device& AddDevice(std::vector<uint8_t> ports, uint8_t address, bool board, int interfaceNumber = 0) {
    libusb_device& d = g_devices.emplace_back();
    d.ports = std::move(ports);
    d.address = address;
    if (board) {
        d.set = msos_test::Set20(msos_test::Property(kRegMultiSz, "DeviceInterfaceGUIDs",
                                                     msos_test::Utf16({kGuid}, true)),
                                 interfaceNumber);
        d.bos = msos_test::Bos(kVendorCode, static_cast<uint16_t>(d.set.size()));
    }
    g_listing.push_back(&d);
    return d;
}

int Answer(const std::vector<uint8_t>& bytes, unsigned char* data, uint16_t length) {
    if (bytes.empty()) return LIBUSB_ERROR_PIPE;
    const size_t n = std::min<size_t>(bytes.size(), length);
    std::copy(bytes.begin(), bytes.begin() + static_cast<long>(n), data);
    return static_cast<int>(n);
}

}  // namespace

extern "C" {

int libusb_init(libusb_context** ctx) {
    *ctx = &g_context;
    return 0;
}

ssize_t libusb_get_device_list(libusb_context*, libusb_device*** list) {
    *list = new libusb_device*[g_listing.size() + 1];
    std::copy(g_listing.begin(), g_listing.end(), *list);
    (*list)[g_listing.size()] = nullptr;
    return static_cast<ssize_t>(g_listing.size());
}

void libusb_free_device_list(libusb_device** list, int) { delete[] list; }
void libusb_exit(libusb_context*) {}
int libusb_has_capability(uint32_t) { return 1; }
int libusb_get_device_descriptor(libusb_device*, libusb_device_descriptor* d) {
    *d = libusb_device_descriptor{};
    return 0;
}
int libusb_kernel_driver_active(libusb_device_handle*, int) { return 0; }

uint8_t libusb_get_bus_number(libusb_device* dev) { return dev->bus; }
uint8_t libusb_get_device_address(libusb_device* dev) { return dev->address; }

int libusb_get_port_numbers(libusb_device* dev, uint8_t* ports, int len) {
    if (static_cast<int>(dev->ports.size()) > len) return LIBUSB_ERROR_OVERFLOW;
    std::copy(dev->ports.begin(), dev->ports.end(), ports);
    return static_cast<int>(dev->ports.size());
}

int libusb_open(libusb_device* dev, libusb_device_handle** handle) {
    ++dev->opens;
    ++dev->openNow;
    *handle = new libusb_device_handle{dev};
    return 0;
}

void libusb_close(libusb_device_handle* handle) {
    --handle->device->openNow;
    delete handle;
}

libusb_device* libusb_get_device(libusb_device_handle* handle) { return handle->device; }
int libusb_set_auto_detach_kernel_driver(libusb_device_handle*, int) { return 0; }

int libusb_claim_interface(libusb_device_handle* handle, int) {
    // The kernel refuses a second claim, from this process or another.
    if (handle->device->claims > 0) return LIBUSB_ERROR_BUSY;
    ++handle->device->claims;
    return 0;
}

int libusb_release_interface(libusb_device_handle* handle, int) {
    --handle->device->claims;
    return 0;
}

int libusb_control_transfer(libusb_device_handle* handle, uint8_t type, uint8_t request, uint16_t value,
                            uint16_t index, unsigned char* data, uint16_t length, unsigned int) {
    const libusb_device& d = *handle->device;
    if (type == LIBUSB_ENDPOINT_IN && request == LIBUSB_REQUEST_GET_DESCRIPTOR && value == (LIBUSB_DT_BOS << 8))
        return Answer(d.bos, data, length);
    if (type == 0xC0 && request == kVendorCode && index == 0x0007) return Answer(d.set, data, length);
    return LIBUSB_ERROR_PIPE;  // no MS OS 1.0 string, no other request
}

int libusb_get_active_config_descriptor(libusb_device*, libusb_config_descriptor**) { return LIBUSB_ERROR_NOT_FOUND; }
void libusb_free_config_descriptor(libusb_config_descriptor*) {}

}  // extern "C"

namespace {

// Each case lists only its own devices. Those of earlier cases stay alive:
// the library's objects may still hold them.
class LibusbBackend : public ::testing::Test {
protected:
    void SetUp() override { g_listing.clear(); }
};

usb::InterfaceGuid Guid() {
    usb::InterfaceGuid g;
    EXPECT_TRUE(usb::ParseGuidText(kGuid, &g.fields));
    g.text = kGuid;
    return g;
}

TEST_F(LibusbBackend, ListsBoardsByPortPathAndLeavesNothingOpen) {
    libusb_device& hubBoard = AddDevice({2, 4}, 9, true, 1);
    libusb_device& other = AddDevice({3}, 5, false);
    libusb_device& board = AddDevice({1}, 7, true);
    const auto found = usb::backend::List(Guid(), {});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].key, "1-2.4");
    EXPECT_EQ(found[0].address, "1:9");
    EXPECT_EQ(found[0].interfaceNumber, 1);
    EXPECT_EQ(found[1].key, "1-1");
    EXPECT_EQ(found[1].interfaceNumber, 0);
    for (const libusb_device* d : {&hubBoard, &other, &board}) EXPECT_EQ(d->openNow, 0);
}

TEST_F(LibusbBackend, AHeldBoardIsNeverOpenedAgainWhileItIsAtItsAddress) {
    libusb_device& board = AddDevice({1}, 7, true);
    const auto first = usb::backend::List(Guid(), {});
    ASSERT_EQ(first.size(), 1u);
    usb::Connection* c = usb::backend::Open(first[0]);
    ASSERT_NE(c, nullptr);
    const int opens = board.opens;
    EXPECT_EQ(usb::backend::List(Guid(), first).size(), 1u);
    EXPECT_EQ(board.opens, opens) << "a held board is taken as it stands";
    // Back at another address after a restart: a new appearance, read again.
    board.address = 8;
    const auto again = usb::backend::List(Guid(), first);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].address, "1:8");
    EXPECT_EQ(board.opens, opens + 1);
    EXPECT_EQ(usb::backend::Open(first[0]), nullptr) << "the old address names no device";
    usb::backend::Close(c);
    EXPECT_EQ(board.openNow, 0);
    EXPECT_EQ(board.claims, 0);
}

// Two boards whose listing order flips on every enumeration: each object
// stays with its board, no board is opened or claimed a second time, and the
// count never drops.
TEST_F(LibusbBackend, ListingOrderChangesRebindNothing) {
    libusb_device& a = AddDevice({1}, 4, true);
    libusb_device& b = AddDevice({2}, 5, true);
    WinUSB_Lib lib;
    ASSERT_TRUE(lib.Register_GUID(kGuid));
    ASSERT_EQ(lib.Enumerate_Devices(), 2);
    USB_Device* da = lib.Device(0);
    USB_Device* db = lib.Device(1);
    const int opensA = a.opens, opensB = b.opens;
    for (int round = 0; round < 5; ++round) {
        std::reverse(g_listing.begin(), g_listing.end());
        EXPECT_EQ(lib.Enumerate_Devices(), 2) << round;
        EXPECT_TRUE(da->Is_Connected());
        EXPECT_TRUE(db->Is_Connected());
    }
    EXPECT_EQ(a.opens, opensA);
    EXPECT_EQ(b.opens, opensB);
    EXPECT_EQ(a.claims, 1);
    EXPECT_EQ(b.claims, 1);
    // The last listing has b first: positions follow it, objects don't move.
    EXPECT_EQ(lib.Device(0), db);
    EXPECT_EQ(lib.Device(1), da);

    // Pulled out: its object is closed and stays its own; back (at a new
    // address), the same object is connected again.
    g_listing.erase(std::find(g_listing.begin(), g_listing.end(), &a));
    EXPECT_EQ(lib.Enumerate_Devices(), 1);
    EXPECT_FALSE(da->Is_Connected());
    EXPECT_EQ(a.openNow, 0);
    a.address = 6;
    g_listing.push_back(&a);
    EXPECT_EQ(lib.Enumerate_Devices(), 2);
    EXPECT_TRUE(da->Is_Connected());
    EXPECT_EQ(lib.Device(1), da);
    EXPECT_EQ(a.claims, 1);
}

}  // namespace
