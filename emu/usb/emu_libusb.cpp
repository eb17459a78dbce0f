// The emulated libusb-1.0, written from the library's documented API: what
// each call returns, which object it references and who frees what.
#include "emu/usb/emu_libusb.h"

#include <libusb.h>

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

struct libusb_device;
struct libusb_context {
    int users = 1;  // the default context is shared by every libusb_init(NULL)
    bool snapshot = false;  // made without hotplug: lists `devices`, referenced
    std::vector<libusb_device*> devices;
};

struct libusb_device {
    int id = 0;
    std::shared_ptr<emu::usb::Device> device;
    int refs = 1;
    bool attached = true;
    uint8_t address = 0;
    libusb_device_descriptor descriptor{};  // read once at enumeration, as the host caches it
};

struct libusb_device_handle {
    libusb_device* dev = nullptr;
    std::set<int> claimed;
    bool autoDetach = false;
};

namespace emu::usb {

struct Host::Slot {
    int id = 0;
    libusb_device* object = nullptr;  // the host's reference while plugged
};

namespace {

libusb_context* defaultContext = nullptr;
std::set<libusb_device**> liveLists;
std::set<libusb_device_handle*> liveHandles;

// A parsed configuration and everything its pointers point into.
struct ParsedConfig {
    libusb_config_descriptor desc{};
    std::vector<uint8_t> bytes;
    std::vector<libusb_interface> interfaces;
    std::vector<std::vector<libusb_interface_descriptor>> alternates;           // per interface
    std::vector<std::vector<std::vector<libusb_endpoint_descriptor>>> endpoints;  // per interface, per alternate
};
std::map<const void*, std::unique_ptr<ParsedConfig>> parsedConfigs;
std::set<const void*> parsedBos;

void Misuse(const std::string& what) { LibUsb().misuse.push_back(what); }

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void Unref(libusb_device* dev) {
    if (dev == nullptr) return;
    if (dev->refs <= 0) {
        Misuse("libusb_unref_device on a device with no reference left");
        return;
    }
    if (--dev->refs == 0) {
        --LibUsb().deviceObjects;
        delete dev;
    }
}

// Extra bytes of a descriptor list: offsets into the parsed config's copy.
struct Span {
    size_t offset = 0;
    size_t length = 0;
};

// Parses a configuration descriptor as a host would: the header, then the
// descriptors that follow up to wTotalLength (or as far as the bytes go),
// every bLength checked. Interfaces group consecutive alternate settings of
// one number; each must carry the endpoints it declares.
int ParseConfiguration(const std::vector<uint8_t>& raw, libusb_config_descriptor** out) {
    constexpr int kMaxInterfaces = 32;
    if (raw.size() < LIBUSB_DT_CONFIG_SIZE || raw[0] < LIBUSB_DT_CONFIG_SIZE || raw[1] != LIBUSB_DT_CONFIG)
        return LIBUSB_ERROR_IO;
    auto parsed = std::make_unique<ParsedConfig>();
    const size_t total = std::min<size_t>(Word(&raw[2]), raw.size());
    if (total < raw[0]) return LIBUSB_ERROR_IO;
    parsed->bytes.assign(raw.begin(), raw.begin() + static_cast<long>(total));
    const uint8_t* b = parsed->bytes.data();
    libusb_config_descriptor& d = parsed->desc;
    d.bLength = b[0];
    d.bDescriptorType = b[1];
    d.wTotalLength = Word(&b[2]);
    d.bNumInterfaces = b[4];
    d.bConfigurationValue = b[5];
    d.iConfiguration = b[6];
    d.bmAttributes = b[7];
    d.MaxPower = b[8];
    if (d.bNumInterfaces > kMaxInterfaces) return LIBUSB_ERROR_IO;

    Span configExtra;
    std::vector<std::vector<Span>> altExtras;                // per interface, per alternate
    std::vector<std::vector<std::vector<Span>>> epExtras;    // per interface, per alternate, per endpoint
    enum { InConfig, InInterface, InEndpoint } where = InConfig;
    auto extend = [](Span& s, size_t at, size_t len) {
        if (s.length == 0) s.offset = at;
        s.length = at + len - s.offset;
    };
    size_t at = d.bLength;
    while (at + 2 <= total) {
        const uint8_t len = b[at], type = b[at + 1];
        if (len < 2 || at + len > total) break;  // a truncated list ends where it stops making sense
        if (type == LIBUSB_DT_INTERFACE) {
            if (len < LIBUSB_DT_INTERFACE_SIZE) return LIBUSB_ERROR_IO;
            libusb_interface_descriptor alt{};
            alt.bLength = b[at];
            alt.bDescriptorType = b[at + 1];
            alt.bInterfaceNumber = b[at + 2];
            alt.bAlternateSetting = b[at + 3];
            alt.bNumEndpoints = b[at + 4];
            alt.bInterfaceClass = b[at + 5];
            alt.bInterfaceSubClass = b[at + 6];
            alt.bInterfaceProtocol = b[at + 7];
            alt.iInterface = b[at + 8];
            if (parsed->alternates.empty() || parsed->alternates.back().front().bInterfaceNumber != alt.bInterfaceNumber) {
                if (static_cast<int>(parsed->alternates.size()) == d.bNumInterfaces) break;  // more than it declares
                parsed->alternates.emplace_back();
                parsed->endpoints.emplace_back();
                altExtras.emplace_back();
                epExtras.emplace_back();
            }
            parsed->alternates.back().push_back(alt);
            parsed->endpoints.back().emplace_back();
            altExtras.back().emplace_back();
            epExtras.back().emplace_back();
            where = InInterface;
        } else if (type == LIBUSB_DT_ENDPOINT && where != InConfig &&
                   parsed->endpoints.back().back().size() < parsed->alternates.back().back().bNumEndpoints) {
            if (len < LIBUSB_DT_ENDPOINT_SIZE) return LIBUSB_ERROR_IO;
            libusb_endpoint_descriptor ep{};
            ep.bLength = b[at];
            ep.bDescriptorType = b[at + 1];
            ep.bEndpointAddress = b[at + 2];
            ep.bmAttributes = b[at + 3];
            ep.wMaxPacketSize = Word(&b[at + 4]);
            ep.bInterval = b[at + 6];
            if (len >= LIBUSB_DT_ENDPOINT_AUDIO_SIZE) {
                ep.bRefresh = b[at + 7];
                ep.bSynchAddress = b[at + 8];
            }
            parsed->endpoints.back().back().push_back(ep);
            epExtras.back().back().emplace_back();
            where = InEndpoint;
        } else if (where == InConfig) {
            extend(configExtra, at, len);
        } else if (where == InInterface) {
            extend(altExtras.back().back(), at, len);
        } else {
            extend(epExtras.back().back().back(), at, len);
        }
        at += len;
    }
    for (size_t i = 0; i < parsed->alternates.size(); ++i)
        for (size_t a = 0; a < parsed->alternates[i].size(); ++a)
            if (parsed->endpoints[i][a].size() != parsed->alternates[i][a].bNumEndpoints) return LIBUSB_ERROR_IO;

    // Only now are the vectors' buffers final: point into them.
    auto extra = [&](const Span& s, const unsigned char** p, int* n) {
        *p = s.length ? b + s.offset : nullptr;
        *n = static_cast<int>(s.length);
    };
    extra(configExtra, &d.extra, &d.extra_length);
    d.bNumInterfaces = static_cast<uint8_t>(parsed->alternates.size());
    parsed->interfaces.resize(parsed->alternates.size());
    for (size_t i = 0; i < parsed->alternates.size(); ++i) {
        for (size_t a = 0; a < parsed->alternates[i].size(); ++a) {
            libusb_interface_descriptor& alt = parsed->alternates[i][a];
            alt.endpoint = parsed->endpoints[i][a].empty() ? nullptr : parsed->endpoints[i][a].data();
            extra(altExtras[i][a], &alt.extra, &alt.extra_length);
            for (size_t e = 0; e < parsed->endpoints[i][a].size(); ++e) {
                libusb_endpoint_descriptor& ep = parsed->endpoints[i][a][e];
                extra(epExtras[i][a][e], &ep.extra, &ep.extra_length);
            }
        }
        parsed->interfaces[i].altsetting = parsed->alternates[i].data();
        parsed->interfaces[i].num_altsetting = static_cast<int>(parsed->alternates[i].size());
    }
    d.interface = parsed->interfaces.empty() ? nullptr : parsed->interfaces.data();
    *out = &parsed->desc;
    parsedConfigs[&parsed->desc] = std::move(parsed);
    ++LibUsb().parsedDescriptors;
    return LIBUSB_SUCCESS;
}

const std::vector<uint8_t>* ConfigurationByValue(const Device& device, uint8_t value) {
    for (const auto& c : device.configurations)
        if (c.size() > 5 && c[5] == value) return &c;
    return nullptr;
}

// Whether the active configuration has an interface of this number.
bool HasInterface(const Device& device, int number) {
    const std::vector<uint8_t>* raw = ConfigurationByValue(device, device.configuration);
    libusb_config_descriptor* config = nullptr;
    if (device.configuration == 0 || raw == nullptr || ParseConfiguration(*raw, &config) != 0) return false;
    bool found = false;
    for (int i = 0; i < config->bNumInterfaces; ++i)
        found = found || config->interface[i].altsetting[0].bInterfaceNumber == number;
    libusb_free_config_descriptor(config);
    return found;
}

// What the device answers to a standard GET_DESCRIPTOR, or null for a stall.
const std::vector<uint8_t>* DescriptorOf(const Device& device, uint8_t type, uint8_t index) {
    switch (type) {
    case LIBUSB_DT_DEVICE:
        return &device.deviceDescriptor;
    case LIBUSB_DT_CONFIG:
        return index < device.configurations.size() ? &device.configurations[index] : nullptr;
    case LIBUSB_DT_STRING:
        for (const auto& s : device.strings)
            if (s.first == index) return &s.second;
        return nullptr;
    case LIBUSB_DT_BOS:
        return device.bos.empty() ? nullptr : &device.bos;
    default:
        return nullptr;
    }
}

bool Attached(const libusb_device* dev) { return dev != nullptr && dev->attached; }

// usbfs's MAX_CTRL_BUFFER_LENGTH, as libusb checks it before submitting.
constexpr uint16_t kMaxControlLength = 4096;

// Every device the system shows now, as the context's list sees them.
std::vector<libusb_device*> SystemDevices() {
    std::vector<libusb_device*> found;
    for (const auto& slot : LibUsb().slots)
        if (slot->object) found.push_back(slot->object);
    return found;
}

libusb_context* NewContext() {
    auto* ctx = new libusb_context;
    ++LibUsb().contexts;
    if (!LibUsb().hotplug) {
        if (LibUsb().beforeListing) LibUsb().beforeListing();
        ctx->snapshot = true;
        ctx->devices = SystemDevices();
        for (libusb_device* d : ctx->devices) ++d->refs;
    }
    return ctx;
}

void DeleteContext(libusb_context* ctx) {
    --LibUsb().contexts;
    for (libusb_device* d : ctx->devices) Unref(d);
    delete ctx;
}

}  // namespace

Host& LibUsb() {
    static Host host;
    return host;
}

int Host::Plug(std::shared_ptr<Device> device, int address) {
    const auto& d = device->deviceDescriptor;
    // The host reads the whole device descriptor before anything else; a
    // device that can't give it is never enumerated.
    if (d.size() < LIBUSB_DT_DEVICE_SIZE || d[0] < LIBUSB_DT_DEVICE_SIZE || d[1] != LIBUSB_DT_DEVICE) return -1;
    auto slot = std::make_unique<Slot>();
    static int nextId = 1;
    slot->id = nextId++;
    auto* dev = new libusb_device;
    ++deviceObjects;
    dev->id = slot->id;
    dev->device = device;
    if (address > 0) {
        dev->address = static_cast<uint8_t>(address);
    } else {
        dev->address = static_cast<uint8_t>(nextAddress);
        nextAddress = nextAddress % 127 + 1;
    }
    libusb_device_descriptor& desc = dev->descriptor;
    desc.bLength = d[0];
    desc.bDescriptorType = d[1];
    desc.bcdUSB = Word(&d[2]);
    desc.bDeviceClass = d[4];
    desc.bDeviceSubClass = d[5];
    desc.bDeviceProtocol = d[6];
    desc.bMaxPacketSize0 = d[7];
    desc.idVendor = Word(&d[8]);
    desc.idProduct = Word(&d[10]);
    desc.bcdDevice = Word(&d[12]);
    desc.iManufacturer = d[14];
    desc.iProduct = d[15];
    desc.iSerialNumber = d[16];
    desc.bNumConfigurations = d[17];
    slot->object = dev;
    slots.push_back(std::move(slot));
    return slots.back()->id;
}

void Host::Unplug(int id) {
    for (auto& slot : slots) {
        if (slot->id != id || slot->object == nullptr) continue;
        slot->object->attached = false;
        libusb_device* dev = slot->object;
        slot->object = nullptr;
        Unref(dev);
    }
}

bool Host::Plugged(int id) const {
    for (const auto& slot : slots)
        if (slot->id == id) return slot->object != nullptr;
    return false;
}

Host::~Host() {
    // Objects a caller still references stay; the rest go (not through
    // Unref, which reaches this host by name).
    for (auto& slot : slots) {
        if (slot->object == nullptr) continue;
        slot->object->attached = false;
        if (--slot->object->refs == 0) delete slot->object;
    }
}

void Host::UnplugAll() {
    for (auto& slot : slots) Unplug(slot->id);
    slots.clear();
}

std::vector<uint8_t> DeviceDescriptor(uint16_t vendor, uint16_t product, uint8_t configurations) {
    return {LIBUSB_DT_DEVICE_SIZE, LIBUSB_DT_DEVICE, 0x00, 0x02, 0, 0, 0, 64,
            static_cast<uint8_t>(vendor), static_cast<uint8_t>(vendor >> 8),
            static_cast<uint8_t>(product), static_cast<uint8_t>(product >> 8), 0x00, 0x01, 1, 2, 3, configurations};
}

std::vector<uint8_t> ConfigurationDescriptor(uint8_t value, const std::vector<uint8_t>& interfaceClasses) {
    std::vector<uint8_t> c = {LIBUSB_DT_CONFIG_SIZE, LIBUSB_DT_CONFIG, 0, 0,
                              static_cast<uint8_t>(interfaceClasses.size()), value, 0, 0x80, 50};
    for (size_t i = 0; i < interfaceClasses.size(); ++i)
        c.insert(c.end(), {LIBUSB_DT_INTERFACE_SIZE, LIBUSB_DT_INTERFACE, static_cast<uint8_t>(i), 0, 0,
                           interfaceClasses[i], 0, 0, 0});
    c[2] = static_cast<uint8_t>(c.size());
    c[3] = static_cast<uint8_t>(c.size() >> 8);
    return c;
}

std::vector<uint8_t> StringDescriptor(const std::string& text) {
    std::vector<uint8_t> s = {static_cast<uint8_t>(2 + 2 * text.size()), LIBUSB_DT_STRING};
    for (char ch : text) s.insert(s.end(), {static_cast<uint8_t>(ch), 0});
    return s;
}

}  // namespace emu::usb

using emu::usb::LibUsb;
using emu::usb::Misuse;

extern "C" {

int libusb_init(libusb_context** ctx) {
    auto& host = LibUsb();
    if (host.initFaults.Next()) return LIBUSB_ERROR_NO_MEM;
    if (ctx == nullptr) {
        if (emu::usb::defaultContext)
            ++emu::usb::defaultContext->users;
        else
            emu::usb::defaultContext = emu::usb::NewContext();
        return LIBUSB_SUCCESS;
    }
    *ctx = emu::usb::NewContext();
    return LIBUSB_SUCCESS;
}

void libusb_exit(libusb_context* ctx) {
    if (ctx == nullptr) {
        if (emu::usb::defaultContext == nullptr) return;
        if (--emu::usb::defaultContext->users > 0) return;
        ctx = emu::usb::defaultContext;
        emu::usb::defaultContext = nullptr;
    }
    emu::usb::DeleteContext(ctx);
}

int libusb_has_capability(uint32_t capability) {
    switch (capability) {
    case LIBUSB_CAP_HAS_CAPABILITY: return 1;
    case LIBUSB_CAP_HAS_HOTPLUG: return LibUsb().hotplug ? 1 : 0;
    default: return 0;
    }
}

void libusb_set_debug(libusb_context*, int) {}

int libusb_set_option(libusb_context*, enum libusb_option option, ...) {
    return option <= LIBUSB_OPTION_NO_DEVICE_DISCOVERY ? LIBUSB_SUCCESS : LIBUSB_ERROR_INVALID_PARAM;
}

const char* libusb_error_name(int code) {
    switch (code) {
    case LIBUSB_SUCCESS: return "LIBUSB_SUCCESS / LIBUSB_TRANSFER_COMPLETED";
    case LIBUSB_ERROR_IO: return "LIBUSB_ERROR_IO";
    case LIBUSB_ERROR_INVALID_PARAM: return "LIBUSB_ERROR_INVALID_PARAM";
    case LIBUSB_ERROR_ACCESS: return "LIBUSB_ERROR_ACCESS";
    case LIBUSB_ERROR_NO_DEVICE: return "LIBUSB_ERROR_NO_DEVICE";
    case LIBUSB_ERROR_NOT_FOUND: return "LIBUSB_ERROR_NOT_FOUND";
    case LIBUSB_ERROR_BUSY: return "LIBUSB_ERROR_BUSY";
    case LIBUSB_ERROR_TIMEOUT: return "LIBUSB_ERROR_TIMEOUT";
    case LIBUSB_ERROR_OVERFLOW: return "LIBUSB_ERROR_OVERFLOW";
    case LIBUSB_ERROR_PIPE: return "LIBUSB_ERROR_PIPE";
    case LIBUSB_ERROR_INTERRUPTED: return "LIBUSB_ERROR_INTERRUPTED";
    case LIBUSB_ERROR_NO_MEM: return "LIBUSB_ERROR_NO_MEM";
    case LIBUSB_ERROR_NOT_SUPPORTED: return "LIBUSB_ERROR_NOT_SUPPORTED";
    case LIBUSB_ERROR_OTHER: return "LIBUSB_ERROR_OTHER";
    default: return "**UNKNOWN**";
    }
}

const char* libusb_strerror(int code) {
    switch (code) {
    case LIBUSB_SUCCESS: return "Success";
    case LIBUSB_ERROR_IO: return "Input/Output Error";
    case LIBUSB_ERROR_INVALID_PARAM: return "Invalid parameter";
    case LIBUSB_ERROR_ACCESS: return "Access denied (insufficient permissions)";
    case LIBUSB_ERROR_NO_DEVICE: return "No such device (it may have been disconnected)";
    case LIBUSB_ERROR_NOT_FOUND: return "Entity not found";
    case LIBUSB_ERROR_BUSY: return "Resource busy";
    case LIBUSB_ERROR_TIMEOUT: return "Operation timed out";
    case LIBUSB_ERROR_OVERFLOW: return "Overflow";
    case LIBUSB_ERROR_PIPE: return "Pipe error";
    case LIBUSB_ERROR_INTERRUPTED: return "System call interrupted (perhaps due to signal)";
    case LIBUSB_ERROR_NO_MEM: return "Insufficient memory";
    case LIBUSB_ERROR_NOT_SUPPORTED: return "Operation not supported or unimplemented on this platform";
    default: return "Other error";
    }
}

ssize_t libusb_get_device_list(libusb_context* ctx, libusb_device*** list) {
    auto& host = LibUsb();
    if (ctx == nullptr) ctx = emu::usb::defaultContext;
    const bool snapshot = ctx != nullptr && ctx->snapshot;
    if (!snapshot && host.beforeListing) host.beforeListing();
    if (host.listFaults.Next()) return LIBUSB_ERROR_NO_MEM;
    const std::vector<libusb_device*> found = snapshot ? ctx->devices : emu::usb::SystemDevices();
    auto** out = new libusb_device*[found.size() + 1];
    for (size_t i = 0; i < found.size(); ++i) out[i] = libusb_ref_device(found[i]);
    out[found.size()] = nullptr;
    emu::usb::liveLists.insert(out);
    ++host.deviceLists;
    *list = out;
    return static_cast<ssize_t>(found.size());
}

void libusb_free_device_list(libusb_device** list, int unref_devices) {
    if (list == nullptr) return;
    if (emu::usb::liveLists.erase(list) == 0) {
        Misuse("libusb_free_device_list on a list it did not hand out, or twice");
        return;
    }
    --LibUsb().deviceLists;
    if (unref_devices)
        for (libusb_device** p = list; *p; ++p) emu::usb::Unref(*p);
    delete[] list;
}

libusb_device* libusb_ref_device(libusb_device* dev) {
    if (dev->refs <= 0) Misuse("libusb_ref_device on a freed device");
    ++dev->refs;
    return dev;
}

void libusb_unref_device(libusb_device* dev) { emu::usb::Unref(dev); }

uint8_t libusb_get_bus_number(libusb_device* dev) { return dev->device->busNumber; }

uint8_t libusb_get_port_number(libusb_device* dev) {
    return dev->device->portPath.empty() ? 0 : dev->device->portPath.back();
}

int libusb_get_port_numbers(libusb_device* dev, uint8_t* port_numbers, int port_numbers_len) {
    const auto& path = dev->device->portPath;
    if (port_numbers_len <= 0) return LIBUSB_ERROR_INVALID_PARAM;
    if (static_cast<int>(path.size()) > port_numbers_len) return LIBUSB_ERROR_OVERFLOW;
    std::copy(path.begin(), path.end(), port_numbers);
    return static_cast<int>(path.size());
}

int libusb_get_port_path(libusb_context*, libusb_device* dev, uint8_t* path, uint8_t path_length) {
    return libusb_get_port_numbers(dev, path, path_length);
}

// The emulated bus has no hubs to hand out.
libusb_device* libusb_get_parent(libusb_device*) { return nullptr; }

uint8_t libusb_get_device_address(libusb_device* dev) { return dev->address; }

int libusb_get_device_speed(libusb_device* dev) { return dev->device->speed; }

int libusb_get_device_descriptor(libusb_device* dev, struct libusb_device_descriptor* desc) {
    *desc = dev->descriptor;
    return LIBUSB_SUCCESS;
}

int libusb_get_active_config_descriptor(libusb_device* dev, struct libusb_config_descriptor** config) {
    const emu::usb::Device& d = *dev->device;
    if (d.configuration == 0) return LIBUSB_ERROR_NOT_FOUND;
    const std::vector<uint8_t>* raw = emu::usb::ConfigurationByValue(d, d.configuration);
    if (raw == nullptr) return LIBUSB_ERROR_NOT_FOUND;
    return emu::usb::ParseConfiguration(*raw, config);
}

int libusb_get_config_descriptor(libusb_device* dev, uint8_t config_index, struct libusb_config_descriptor** config) {
    if (config_index >= dev->device->configurations.size()) return LIBUSB_ERROR_NOT_FOUND;
    return emu::usb::ParseConfiguration(dev->device->configurations[config_index], config);
}

int libusb_get_config_descriptor_by_value(libusb_device* dev, uint8_t bConfigurationValue,
                                          struct libusb_config_descriptor** config) {
    const std::vector<uint8_t>* raw = emu::usb::ConfigurationByValue(*dev->device, bConfigurationValue);
    if (raw == nullptr) return LIBUSB_ERROR_NOT_FOUND;
    return emu::usb::ParseConfiguration(*raw, config);
}

void libusb_free_config_descriptor(struct libusb_config_descriptor* config) {
    if (config == nullptr) return;
    if (emu::usb::parsedConfigs.erase(config) == 0) {
        Misuse("libusb_free_config_descriptor on a descriptor it did not hand out, or twice");
        return;
    }
    --LibUsb().parsedDescriptors;
}

int libusb_open(libusb_device* dev, libusb_device_handle** dev_handle) {
    if (!emu::usb::Attached(dev)) return LIBUSB_ERROR_NO_DEVICE;
    if (dev->device->openFaults.Next()) return LIBUSB_ERROR_ACCESS;
    auto* h = new libusb_device_handle;
    h->dev = libusb_ref_device(dev);
    emu::usb::liveHandles.insert(h);
    ++LibUsb().handles;
    *dev_handle = h;
    return LIBUSB_SUCCESS;
}

libusb_device_handle* libusb_open_device_with_vid_pid(libusb_context* ctx, uint16_t vendor_id, uint16_t product_id) {
    libusb_device** list = nullptr;
    const ssize_t n = libusb_get_device_list(ctx, &list);
    libusb_device_handle* h = nullptr;
    for (ssize_t i = 0; i < n && h == nullptr; ++i) {
        if (list[i]->descriptor.idVendor == vendor_id && list[i]->descriptor.idProduct == product_id &&
            libusb_open(list[i], &h) != 0)
            h = nullptr;
    }
    if (n >= 0) libusb_free_device_list(list, 1);
    return h;
}

void libusb_close(libusb_device_handle* dev_handle) {
    if (dev_handle == nullptr) return;
    if (emu::usb::liveHandles.erase(dev_handle) == 0) {
        Misuse("libusb_close on a handle it did not hand out, or twice");
        return;
    }
    auto& host = LibUsb();
    // Closing gives back every interface still claimed, as the kernel does.
    host.claims -= static_cast<int>(dev_handle->claimed.size());
    --host.handles;
    emu::usb::Unref(dev_handle->dev);
    delete dev_handle;
}

libusb_device* libusb_get_device(libusb_device_handle* dev_handle) { return dev_handle->dev; }

int libusb_get_configuration(libusb_device_handle* dev_handle, int* config) {
    if (!emu::usb::Attached(dev_handle->dev)) return LIBUSB_ERROR_NO_DEVICE;
    *config = dev_handle->dev->device->configuration;
    return LIBUSB_SUCCESS;
}

int libusb_set_configuration(libusb_device_handle* dev_handle, int configuration) {
    if (!emu::usb::Attached(dev_handle->dev)) return LIBUSB_ERROR_NO_DEVICE;
    emu::usb::Device& d = *dev_handle->dev->device;
    if (!dev_handle->claimed.empty()) return LIBUSB_ERROR_BUSY;
    if (configuration == -1 || configuration == 0) {
        d.configuration = 0;
        return LIBUSB_SUCCESS;
    }
    if (configuration < 0 || configuration > 0xFF ||
        emu::usb::ConfigurationByValue(d, static_cast<uint8_t>(configuration)) == nullptr)
        return LIBUSB_ERROR_NOT_FOUND;
    d.configuration = static_cast<uint8_t>(configuration);
    return LIBUSB_SUCCESS;
}

int libusb_claim_interface(libusb_device_handle* dev_handle, int interface_number) {
    if (!emu::usb::Attached(dev_handle->dev)) return LIBUSB_ERROR_NO_DEVICE;
    if (dev_handle->claimed.count(interface_number)) return LIBUSB_SUCCESS;
    emu::usb::Device& d = *dev_handle->dev->device;
    if (interface_number < 0 || !emu::usb::HasInterface(d, interface_number)) return LIBUSB_ERROR_NOT_FOUND;
    for (libusb_device_handle* other : emu::usb::liveHandles)
        if (other != dev_handle && other->dev == dev_handle->dev && other->claimed.count(interface_number))
            return LIBUSB_ERROR_BUSY;
    if (d.kernelDriver) {
        if (!dev_handle->autoDetach) return LIBUSB_ERROR_BUSY;
        d.kernelDriver = false;
    }
    if (d.claimFaults.Next()) return LIBUSB_ERROR_BUSY;
    dev_handle->claimed.insert(interface_number);
    ++LibUsb().claims;
    return LIBUSB_SUCCESS;
}

int libusb_release_interface(libusb_device_handle* dev_handle, int interface_number) {
    if (dev_handle->claimed.count(interface_number) == 0) return LIBUSB_ERROR_NOT_FOUND;
    if (!emu::usb::Attached(dev_handle->dev)) return LIBUSB_ERROR_NO_DEVICE;
    dev_handle->claimed.erase(interface_number);
    --LibUsb().claims;
    return LIBUSB_SUCCESS;
}

int libusb_kernel_driver_active(libusb_device_handle* dev_handle, int) {
    if (!emu::usb::Attached(dev_handle->dev)) return LIBUSB_ERROR_NO_DEVICE;
    return dev_handle->dev->device->kernelDriver ? 1 : 0;
}

int libusb_detach_kernel_driver(libusb_device_handle* dev_handle, int) {
    if (!emu::usb::Attached(dev_handle->dev)) return LIBUSB_ERROR_NO_DEVICE;
    if (!dev_handle->dev->device->kernelDriver) return LIBUSB_ERROR_NOT_FOUND;
    dev_handle->dev->device->kernelDriver = false;
    return LIBUSB_SUCCESS;
}

int libusb_attach_kernel_driver(libusb_device_handle* dev_handle, int interface_number) {
    if (!emu::usb::Attached(dev_handle->dev)) return LIBUSB_ERROR_NO_DEVICE;
    if (dev_handle->dev->device->kernelDriver || dev_handle->claimed.count(interface_number)) return LIBUSB_ERROR_BUSY;
    dev_handle->dev->device->kernelDriver = true;
    return LIBUSB_SUCCESS;
}

int libusb_set_auto_detach_kernel_driver(libusb_device_handle* dev_handle, int enable) {
    dev_handle->autoDetach = enable != 0;
    return LIBUSB_SUCCESS;
}

int libusb_reset_device(libusb_device_handle* dev_handle) {
    return emu::usb::Attached(dev_handle->dev) ? LIBUSB_SUCCESS : LIBUSB_ERROR_NOT_FOUND;
}

int libusb_control_transfer(libusb_device_handle* dev_handle, uint8_t request_type, uint8_t bRequest, uint16_t wValue,
                            uint16_t wIndex, unsigned char* data, uint16_t wLength, unsigned int timeout) {
    auto& host = LibUsb();
    if (dev_handle == nullptr || emu::usb::liveHandles.count(dev_handle) == 0) {
        Misuse("libusb_control_transfer on a handle that is not open");
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (data == nullptr && wLength > 0) {
        Misuse("libusb_control_transfer with a data stage and no buffer");
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    if (wLength > emu::usb::kMaxControlLength) return LIBUSB_ERROR_INVALID_PARAM;  // nothing submitted
    emu::usb::Transfer t;
    t.deviceId = dev_handle->dev->id;
    t.setup = {request_type, bRequest, wValue, wIndex, wLength};
    t.timeoutMs = timeout;
    const bool in = t.setup.in();
    if (!in) t.data.assign(data, data + wLength);
    int result;
    emu::usb::Device& d = *dev_handle->dev->device;
    if (!emu::usb::Attached(dev_handle->dev)) {
        result = LIBUSB_ERROR_NO_DEVICE;
    } else if (d.transferFaults.Next()) {
        result = LIBUSB_ERROR_IO;
    } else if (request_type == LIBUSB_ENDPOINT_IN && bRequest == LIBUSB_REQUEST_GET_DESCRIPTOR) {
        const std::vector<uint8_t>* desc =
            emu::usb::DescriptorOf(d, static_cast<uint8_t>(wValue >> 8), static_cast<uint8_t>(wValue));
        if (desc == nullptr) {
            result = LIBUSB_ERROR_PIPE;
        } else {
            t.data.assign(desc->begin(), desc->begin() + static_cast<long>(std::min<size_t>(desc->size(), wLength)));
            result = static_cast<int>(t.data.size());
        }
    } else if (!d.handler) {
        result = LIBUSB_ERROR_PIPE;
    } else {
        std::vector<uint8_t> stage = t.data;
        result = d.handler(t.setup, stage);
        if (result >= 0) {
            // The host controller takes no more than the setup asked for.
            const size_t moved = std::min<size_t>({static_cast<size_t>(result), in ? stage.size() : wLength, wLength});
            if (in) t.data.assign(stage.begin(), stage.begin() + static_cast<long>(moved));
            result = static_cast<int>(moved);
        }
    }
    if (in && result > 0) std::memcpy(data, t.data.data(), static_cast<size_t>(result));
    if (in && result < 0) t.data.clear();
    t.result = result;
    host.transfers.push_back(std::move(t));
    return result;
}

int libusb_get_string_descriptor_ascii(libusb_device_handle* dev_handle, uint8_t desc_index, unsigned char* data,
                                       int length) {
    if (desc_index == 0 || length <= 0) return LIBUSB_ERROR_INVALID_PARAM;
    unsigned char buffer[255];
    int r = libusb_get_string_descriptor(dev_handle, 0, 0, buffer, sizeof buffer);
    if (r < 0) return r;
    if (r < 4) return LIBUSB_ERROR_IO;
    const uint16_t language = emu::usb::Word(&buffer[2]);
    r = libusb_get_string_descriptor(dev_handle, desc_index, language, buffer, sizeof buffer);
    if (r < 0) return r;
    if (r < 2 || buffer[1] != LIBUSB_DT_STRING || buffer[0] > r) return LIBUSB_ERROR_IO;
    int out = 0;
    for (int at = 2; at + 1 < buffer[0] && out < length - 1; at += 2)
        data[out++] = (buffer[at + 1] != 0 || buffer[at] & 0x80) ? '?' : buffer[at];
    data[out] = 0;
    return out;
}

int libusb_get_bos_descriptor(libusb_device_handle* dev_handle, struct libusb_bos_descriptor** bos) {
    unsigned char header[LIBUSB_DT_BOS_SIZE];
    int r = libusb_get_descriptor(dev_handle, LIBUSB_DT_BOS, 0, header, sizeof header);
    if (r < 0) return r;
    if (r < LIBUSB_DT_BOS_SIZE || header[0] < LIBUSB_DT_BOS_SIZE || header[1] != LIBUSB_DT_BOS) return LIBUSB_ERROR_IO;
    const uint16_t total = emu::usb::Word(&header[2]);
    if (total < header[0]) return LIBUSB_ERROR_IO;
    std::vector<uint8_t> whole(total);
    r = libusb_get_descriptor(dev_handle, LIBUSB_DT_BOS, 0, whole.data(), total);
    if (r < 0) return r;
    if (r < header[0]) return LIBUSB_ERROR_IO;
    const size_t size = static_cast<size_t>(r);
    std::vector<std::pair<size_t, uint8_t>> caps;  // offset, length
    for (size_t at = header[0]; caps.size() < header[4] && at + LIBUSB_DT_DEVICE_CAPABILITY_SIZE <= size;) {
        const uint8_t len = whole[at];
        if (len < LIBUSB_DT_DEVICE_CAPABILITY_SIZE || whole[at + 1] != LIBUSB_DT_DEVICE_CAPABILITY || at + len > size)
            break;
        caps.emplace_back(at, len);
        at += len;
    }
    auto* out = static_cast<libusb_bos_descriptor*>(
        std::calloc(1, sizeof(libusb_bos_descriptor) + caps.size() * sizeof(libusb_bos_dev_capability_descriptor*)));
    if (out == nullptr) return LIBUSB_ERROR_NO_MEM;
    out->bLength = whole[0];
    out->bDescriptorType = whole[1];
    out->wTotalLength = total;
    out->bNumDeviceCaps = static_cast<uint8_t>(caps.size());
    for (size_t i = 0; i < caps.size(); ++i) {
        auto* cap = static_cast<libusb_bos_dev_capability_descriptor*>(std::malloc(caps[i].second));
        std::memcpy(cap, &whole[caps[i].first], caps[i].second);
        out->dev_capability[i] = cap;
    }
    emu::usb::parsedBos.insert(out);
    ++LibUsb().parsedDescriptors;
    *bos = out;
    return LIBUSB_SUCCESS;
}

void libusb_free_bos_descriptor(struct libusb_bos_descriptor* bos) {
    if (bos == nullptr) return;
    if (emu::usb::parsedBos.erase(bos) == 0) {
        Misuse("libusb_free_bos_descriptor on a descriptor it did not hand out, or twice");
        return;
    }
    --LibUsb().parsedDescriptors;
    for (int i = 0; i < bos->bNumDeviceCaps; ++i) std::free(bos->dev_capability[i]);
    std::free(bos);
}

}  // extern "C"
