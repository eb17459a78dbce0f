// The emulated libusb's descriptors: the configurations and BOS descriptors
// it parses and hands out, checked as the library checks them, and the
// descriptor bytes the tests build devices from.
#include "emu/usb/emu_libusb_objects.h"

#include <cstdlib>
#include <cstring>
#include <map>

namespace emu::usb::detail {

namespace {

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

}  // namespace

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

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

}  // namespace emu::usb::detail

namespace emu::usb {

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
using emu::usb::detail::Misuse;

extern "C" {

int libusb_get_active_config_descriptor(libusb_device* dev, struct libusb_config_descriptor** config) {
    const emu::usb::Device& d = *dev->device;
    if (d.configuration == 0) return LIBUSB_ERROR_NOT_FOUND;
    const std::vector<uint8_t>* raw = emu::usb::detail::ConfigurationByValue(d, d.configuration);
    if (raw == nullptr) return LIBUSB_ERROR_NOT_FOUND;
    return emu::usb::detail::ParseConfiguration(*raw, config);
}

int libusb_get_config_descriptor(libusb_device* dev, uint8_t config_index, struct libusb_config_descriptor** config) {
    if (config_index >= dev->device->configurations.size()) return LIBUSB_ERROR_NOT_FOUND;
    return emu::usb::detail::ParseConfiguration(dev->device->configurations[config_index], config);
}

int libusb_get_config_descriptor_by_value(libusb_device* dev, uint8_t bConfigurationValue,
                                          struct libusb_config_descriptor** config) {
    const std::vector<uint8_t>* raw = emu::usb::detail::ConfigurationByValue(*dev->device, bConfigurationValue);
    if (raw == nullptr) return LIBUSB_ERROR_NOT_FOUND;
    return emu::usb::detail::ParseConfiguration(*raw, config);
}

void libusb_free_config_descriptor(struct libusb_config_descriptor* config) {
    if (config == nullptr) return;
    if (emu::usb::detail::parsedConfigs.erase(config) == 0) {
        Misuse("libusb_free_config_descriptor on a descriptor it did not hand out, or twice");
        return;
    }
    --LibUsb().parsedDescriptors;
}

int libusb_get_bos_descriptor(libusb_device_handle* dev_handle, struct libusb_bos_descriptor** bos) {
    unsigned char header[LIBUSB_DT_BOS_SIZE];
    int r = libusb_get_descriptor(dev_handle, LIBUSB_DT_BOS, 0, header, sizeof header);
    if (r < 0) return r;
    if (r < LIBUSB_DT_BOS_SIZE || header[0] < LIBUSB_DT_BOS_SIZE || header[1] != LIBUSB_DT_BOS) return LIBUSB_ERROR_IO;
    const uint16_t total = emu::usb::detail::Word(&header[2]);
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
    emu::usb::detail::parsedBos.insert(out);
    ++LibUsb().parsedDescriptors;
    *bos = out;
    return LIBUSB_SUCCESS;
}

void libusb_free_bos_descriptor(struct libusb_bos_descriptor* bos) {
    if (bos == nullptr) return;
    if (emu::usb::detail::parsedBos.erase(bos) == 0) {
        Misuse("libusb_free_bos_descriptor on a descriptor it did not hand out, or twice");
        return;
    }
    --LibUsb().parsedDescriptors;
    for (int i = 0; i < bos->bNumDeviceCaps; ++i) std::free(bos->dev_capability[i]);
    std::free(bos);
}

}  // extern "C"
