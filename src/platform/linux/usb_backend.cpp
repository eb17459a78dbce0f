// The USB device library's back end over libusb-1.0. A board is a device
// that names the registered interface GUID in its Microsoft OS descriptors,
// which is what WinUSB reads on Windows; the same descriptors find it here.
#include "platform/usb_host.h"

#include <libusb.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "platform/ms_os_descriptors.h"

namespace {

// A board answers a vendor request within milliseconds; a flash chunk write
// takes longest. Two seconds leaves a wide margin and still lets a dead board
// fail the request instead of hanging the host.
constexpr unsigned kTransferTimeoutMs = 2000;
// What identifies a device is read once per process, during enumeration,
// from every device on the system: a device that is slow to answer is no
// board, and must not hold up the listing (or a wait that lists every
// 500 ms) by more than a few of these.
constexpr unsigned kDescriptorTimeoutMs = 200;
// Extended properties blocks of real devices are a few hundred bytes; this
// bounds what a confused device can make us read.
constexpr uint16_t kMaxPropertiesSize = 4096;
// USB 3 allows seven tiers of hubs below the root.
constexpr int kMaxPortDepth = 7;
// usbfs carries at most this much in a control transfer's data stage, and
// libusb refuses a longer one (LIBUSB_ERROR_INVALID_PARAM) before submitting.
constexpr uint16_t kUsbfsMaxControl = 4096;
// udev's control socket. Where it is missing no udev daemon runs, and a
// libusb context, which learns of devices that come and go only from udev's
// events, keeps the list it read when it was made.
constexpr char kUdevControlSocket[] = "/run/udev/control";
constexpr uint8_t kGetDescriptorIn = LIBUSB_ENDPOINT_IN | LIBUSB_REQUEST_TYPE_STANDARD | LIBUSB_RECIPIENT_DEVICE;
constexpr uint8_t kVendorDeviceIn = 0xC0;
constexpr uint8_t kVendorInterfaceIn = 0xC1;

// A libusb context with its users: the process's current one, and every
// connection opened through it (a handle must not outlive its context).
struct Context {
    libusb_context* ctx;
    int users;
    bool listed;  // a listing went through it: its list may miss devices that came since
};

// The current context: kept for the process while libusb hears of devices
// that come and go; else replaced by a fresh one at each listing, the
// previous one released as soon as no connection holds it. However often
// the process lists, it holds one context, and one more for each board
// opened through an earlier one and still open.
Context* g_current = nullptr;

void Release(Context* context) {
    if (context == nullptr || --context->users > 0) return;
    libusb_exit(context->ctx);
    delete context;
}

Context* NewContext() {
    libusb_context* ctx = nullptr;
    if (libusb_init(&ctx) != 0) return nullptr;
    return new Context{ctx, 1, false};
}

bool HotplugEvents() {
    return libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0 && access(kUdevControlSocket, F_OK) == 0;
}

// The context to list through: a fresh one, whose list is the system's as it
// is now, where the current one can't learn of a device that came back.
libusb_context* ListingContext() {
    if (g_current == nullptr || (g_current->listed && !HotplugEvents())) {
        if (Context* fresh = NewContext()) {
            Release(g_current);
            g_current = fresh;
        }
    }
    if (g_current == nullptr) return nullptr;
    g_current->listed = true;
    return g_current->ctx;
}

int GetDescriptor(libusb_device_handle* handle, uint8_t type, uint8_t index, uint8_t* data, uint16_t length) {
    return libusb_control_transfer(handle, kGetDescriptorIn, LIBUSB_REQUEST_GET_DESCRIPTOR,
                                   static_cast<uint16_t>((type << 8) | index), 0, data, length, kDescriptorTimeoutMs);
}

// The MS OS 1.0 extended properties of interface `itf`. Windows asks with
// the interface in wValue's low byte and page 0 in the high byte, and
// Linux's gadget framework answers only that form; Microsoft's document
// puts the interface in the high byte, so a device that stalls the first
// form is asked once in that one.
int ReadExtendedProperties(libusb_device_handle* handle, uint8_t vendorCode, uint8_t itf, uint8_t* data) {
    int n = libusb_control_transfer(handle, kVendorInterfaceIn, vendorCode, itf, msos::kMsOs10ExtendedPropertiesIndex,
                                    data, kMaxPropertiesSize, kDescriptorTimeoutMs);
    if (n == LIBUSB_ERROR_PIPE && itf != 0)
        n = libusb_control_transfer(handle, kVendorInterfaceIn, vendorCode, static_cast<uint16_t>(itf << 8),
                                    msos::kMsOs10ExtendedPropertiesIndex, data, kMaxPropertiesSize,
                                    kDescriptorTimeoutMs);
    return n;
}

// The interface the device declares `guid` on, or -1.
int DeclaredInterface(libusb_device_handle* handle, const std::string& guid) {
    uint8_t header[5];
    if (GetDescriptor(handle, LIBUSB_DT_BOS, 0, header, sizeof header) == static_cast<int>(sizeof header)) {
        const uint16_t total = static_cast<uint16_t>(header[2] | (header[3] << 8));
        std::vector<uint8_t> bos(total);
        const int got = total ? GetDescriptor(handle, LIBUSB_DT_BOS, 0, bos.data(), total) : 0;
        const auto info = got > 0 ? msos::FindMsOs20Capability(bos.data(), static_cast<size_t>(got)) : std::nullopt;
        if (info && info->totalLength) {
            std::vector<uint8_t> set(info->totalLength);
            const int n = libusb_control_transfer(handle, kVendorDeviceIn, info->vendorCode, 0,
                                                  msos::kMsOs20DescriptorIndex, set.data(), info->totalLength,
                                                  kDescriptorTimeoutMs);
            if (n > 0) {
                if (const auto match = msos::FindGuidInMsOs20Set(set.data(), static_cast<size_t>(n), guid))
                    return match->interfaceNumber;
            }
        }
    }

    uint8_t str[18];
    const int got = GetDescriptor(handle, LIBUSB_DT_STRING, msos::kMsOs10StringIndex, str, sizeof str);
    const auto vendorCode = got > 0 ? msos::ParseMsOs10String(str, static_cast<size_t>(got)) : std::nullopt;
    if (!vendorCode) return -1;
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(libusb_get_device(handle), &config) != 0) return -1;
    int found = -1;
    std::vector<uint8_t> props(kMaxPropertiesSize);
    for (uint8_t itf = 0; itf < config->bNumInterfaces && found < 0; ++itf) {
        const int n = ReadExtendedProperties(handle, *vendorCode, itf, props.data());
        if (n > 0 && msos::FindGuidInMsOs10Properties(props.data(), static_cast<size_t>(n), guid)) found = itf;
    }
    libusb_free_config_descriptor(config);
    return found;
}

// The physical port path "bus-port.port...", as Linux names the device in
// sysfs: the same wherever the board's address is after it comes back.
std::string PortPath(libusb_device* dev) {
    uint8_t ports[kMaxPortDepth];
    const int depth = libusb_get_port_numbers(dev, ports, sizeof ports);
    if (depth <= 0) return std::string();  // a root hub, or no path known
    std::string path = std::to_string(libusb_get_bus_number(dev)) + "-";
    for (int i = 0; i < depth; ++i) path += (i ? "." : "") + std::to_string(ports[i]);
    return path;
}

// This appearance of the device on its bus: the address changes when it
// drops off and comes back.
std::string BusAddress(libusb_device* dev) {
    return std::to_string(libusb_get_bus_number(dev)) + ":" + std::to_string(libusb_get_device_address(dev));
}

// What tells this appearance of a device from every other: where it is, its
// address, and what its device descriptor (cached by the stack, read
// without a request) names.
std::string Identity(libusb_device* dev) {
    libusb_device_descriptor d{};
    libusb_get_device_descriptor(dev, &d);
    return PortPath(dev) + "|" + BusAddress(dev) + "|" + std::to_string(d.idVendor) + ":" + std::to_string(d.idProduct);
}

// What each device declared, by its identity and the GUID asked for: a
// device is asked once per process, so keyboards, disks and hubs are not
// asked again at every listing.
std::map<std::string, int>& Declared() {
    static auto* declared = new std::map<std::string, int>;
    return *declared;
}

// The interface `dev` declares `guid` on (-1: none); -2 when it can't be
// opened now, which is not remembered (a permission may yet be granted).
int AskOnce(libusb_device* dev, const std::string& guid) {
    const std::string key = Identity(dev) + "|" + guid;
    const auto known = Declared().find(key);
    if (known != Declared().end()) return known->second;
    libusb_device_handle* h = nullptr;
    if (libusb_open(dev, &h) != 0) return -2;
    const int itf = DeclaredInterface(h, guid);
    libusb_close(h);
    Declared()[key] = itf;
    return itf;
}

}  // namespace


namespace usb {

struct Connection {
    libusb_device_handle* handle;
    int interfaceNumber;
    Context* context;  // the one the handle came from, held while it is open
};

namespace backend {

bool Start() {
    if (g_current == nullptr) g_current = NewContext();
    return g_current != nullptr;
}

uint16_t MaxControlLength() { return kUsbfsMaxControl; }

std::vector<Candidate> List(const InterfaceGuid& guid, const std::vector<Candidate>& held) {
    std::vector<Candidate> found;
    libusb_context* ctx = ListingContext();
    if (ctx == nullptr) return found;
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(ctx, &list);
    for (ssize_t i = 0; i < n; ++i) {
        libusb_device* dev = list[i];
        Candidate c;
        c.key = PortPath(dev);
        c.address = BusAddress(dev);
        if (c.key.empty()) continue;
        bool isHeld = false;
        for (const Candidate& h : held) {
            if (h.key == c.key && h.address == c.address) {
                found.push_back(h);  // ours and open: its interface is known, and a second open would contend for it
                isHeld = true;
                break;
            }
        }
        if (isHeld) continue;
        const int itf = AskOnce(dev, guid.text);
        if (itf < 0) continue;
        c.interfaceNumber = static_cast<uint8_t>(itf);
        found.push_back(c);
    }
    if (list) libusb_free_device_list(list, 1);  // an empty list is allocated too
    return found;
}

// Through the current context, which the listing that found the candidate
// used.
Connection* Open(const Candidate& candidate) {
    if (!Start()) return nullptr;
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(g_current->ctx, &list);
    libusb_device_handle* handle = nullptr;
    for (ssize_t i = 0; i < n && handle == nullptr; ++i) {
        libusb_device* dev = list[i];
        if (BusAddress(dev) != candidate.address || PortPath(dev) != candidate.key) continue;
        if (libusb_open(dev, &handle) != 0) handle = nullptr;
    }
    if (list) libusb_free_device_list(list, 1);
    if (handle == nullptr) return nullptr;
    libusb_set_auto_detach_kernel_driver(handle, 1);
    if (libusb_claim_interface(handle, candidate.interfaceNumber) != 0) {
        libusb_close(handle);
        return nullptr;
    }
    ++g_current->users;
    return new Connection{handle, candidate.interfaceNumber, g_current};
}

void Close(Connection* connection) {
    if (connection == nullptr) return;
    libusb_release_interface(connection->handle, connection->interfaceNumber);
    libusb_close(connection->handle);
    Release(connection->context);
    delete connection;
}

// usbfs answers any request on the handle of a device that left with
// ENODEV; asking for the interface's kernel driver is such a request that
// puts nothing on the bus.
bool Alive(Connection* connection) {
    return libusb_kernel_driver_active(connection->handle, connection->interfaceNumber) != LIBUSB_ERROR_NO_DEVICE;
}

TransferResult Control(Connection* connection, uint8_t setupType, uint8_t request, uint16_t value, uint16_t index,
                       uint16_t length, uint8_t* data) {
    const int n = libusb_control_transfer(connection->handle, setupType, request, value, index, data, length,
                                          kTransferTimeoutMs);
    if (n < 0) return TransferResult{false, 0, n == LIBUSB_ERROR_NO_DEVICE};
    return TransferResult{true, static_cast<uint32_t>(n), false};
}

}  // namespace backend
}  // namespace usb
