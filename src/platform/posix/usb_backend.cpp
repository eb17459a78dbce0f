// The USB device library's back end over libusb-1.0. A board is a device
// that names the registered interface GUID in its Microsoft OS descriptors,
// which is what WinUSB reads on Windows; the same descriptors find it here.
#include "board/usb/usb_backend.h"

#include <libusb.h>

#include <string>
#include <vector>

#include "board/usb/ms_os_descriptors.h"

namespace {

// A board answers a vendor request within milliseconds; a flash chunk write
// takes longest. Two seconds leaves a wide margin and still lets a dead board
// fail the request instead of hanging the host.
constexpr unsigned kTransferTimeoutMs = 2000;
// Descriptors are read during enumeration, where a slow answer is as good as
// none.
constexpr unsigned kDescriptorTimeoutMs = 500;
// Extended properties blocks of real devices are a few hundred bytes; this
// bounds what a confused device can make us read.
constexpr uint16_t kMaxPropertiesSize = 4096;
// USB 3 allows seven tiers of hubs below the root.
constexpr int kMaxPortDepth = 7;

// One context for the process, kept until it ends: every library object
// shares it, and each context of its own would hold descriptors open.
libusb_context* g_context = nullptr;

// The interface the device declares `guid` on, or -1.
int DeclaredInterface(libusb_device_handle* handle, const std::string& guid) {
    uint8_t header[5];
    if (libusb_get_descriptor(handle, LIBUSB_DT_BOS, 0, header, sizeof header) == static_cast<int>(sizeof header)) {
        const uint16_t total = static_cast<uint16_t>(header[2] | (header[3] << 8));
        std::vector<uint8_t> bos(total);
        const int got = total ? libusb_get_descriptor(handle, LIBUSB_DT_BOS, 0, bos.data(), total) : 0;
        const auto info = got > 0 ? msos::FindMsOs20Capability(bos.data(), static_cast<size_t>(got)) : std::nullopt;
        if (info && info->totalLength) {
            std::vector<uint8_t> set(info->totalLength);
            const int n = libusb_control_transfer(handle, 0xC0, info->vendorCode, 0, msos::kMsOs20DescriptorIndex,
                                                  set.data(), info->totalLength, kDescriptorTimeoutMs);
            if (n > 0) {
                if (const auto match = msos::FindGuidInMsOs20Set(set.data(), static_cast<size_t>(n), guid))
                    return match->interfaceNumber;
            }
        }
    }

    uint8_t str[18];
    const int got = libusb_get_string_descriptor(handle, msos::kMsOs10StringIndex, 0, str, sizeof str);
    const auto vendorCode = got > 0 ? msos::ParseMsOs10String(str, static_cast<size_t>(got)) : std::nullopt;
    if (!vendorCode) return -1;
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(libusb_get_device(handle), &config) != 0) return -1;
    int found = -1;
    std::vector<uint8_t> props(kMaxPropertiesSize);
    for (uint8_t itf = 0; itf < config->bNumInterfaces && found < 0; ++itf) {
        // Vendor request to the interface: wValue is interface (high) and page 0.
        const int n = libusb_control_transfer(handle, 0xC1, *vendorCode, static_cast<uint16_t>(itf << 8),
                                              msos::kMsOs10ExtendedPropertiesIndex, props.data(), kMaxPropertiesSize,
                                              kDescriptorTimeoutMs);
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

}  // namespace


namespace usb {

struct Connection {
    libusb_device_handle* handle;
    int interfaceNumber;
};

namespace backend {

bool Start() {
    if (g_context == nullptr && libusb_init(&g_context) != 0) g_context = nullptr;
    return g_context != nullptr;
}

std::vector<Candidate> List(const InterfaceGuid& guid, const std::vector<Candidate>& held) {
    std::vector<Candidate> found;
    if (!Start()) return found;
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(g_context, &list);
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
        libusb_device_handle* h = nullptr;
        if (libusb_open(dev, &h) != 0) continue;
        const int itf = DeclaredInterface(h, guid.text);
        libusb_close(h);
        if (itf < 0) continue;
        c.interfaceNumber = static_cast<uint8_t>(itf);
        found.push_back(c);
    }
    if (list) libusb_free_device_list(list, 1);  // an empty list is allocated too
    return found;
}

Connection* Open(const Candidate& candidate) {
    if (!Start()) return nullptr;
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(g_context, &list);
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
    return new Connection{handle, candidate.interfaceNumber};
}

void Close(Connection* connection) {
    if (connection == nullptr) return;
    libusb_release_interface(connection->handle, connection->interfaceNumber);
    libusb_close(connection->handle);
    delete connection;
}

TransferResult Control(Connection* connection, uint8_t setupType, uint8_t request, uint16_t value, uint16_t index,
                       uint16_t length, uint8_t* data) {
    const int n = libusb_control_transfer(connection->handle, setupType, request, value, index, data, length,
                                          kTransferTimeoutMs);
    if (n < 0) return TransferResult{};
    return TransferResult{true, static_cast<uint32_t>(n)};
}

}  // namespace backend
}  // namespace usb
