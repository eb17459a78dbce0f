// The emulated libusb's objects and what its two halves (emu_libusb.cpp: the
// host, devices and transfers; emu_libusb_descriptors.cpp: the descriptors it
// parses and hands out) share.
#pragma once

#include "emu/usb/emu_libusb.h"

#include <libusb.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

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

namespace emu::usb::detail {

// Records a call the real library would not survive (a double free, a list it
// did not hand out).
void Misuse(const std::string& what);

uint16_t Word(const uint8_t* p);

// Parses a configuration as the host does; LIBUSB_SUCCESS with a descriptor
// the caller frees with libusb_free_config_descriptor.
int ParseConfiguration(const std::vector<uint8_t>& raw, libusb_config_descriptor** out);

// The device's configuration of that bConfigurationValue, or null.
const std::vector<uint8_t>* ConfigurationByValue(const Device& device, uint8_t value);

}  // namespace emu::usb::detail
