// An emulated libusb-1.0: the library's synchronous API (contexts, device
// lists with reference counts, descriptors, handles, interfaces, control
// transfers, bus and port identity) over emulated devices, linked in place
// of the real library. Code written against <libusb.h> runs over it
// unchanged.
//
// A device is what it sends: its device, configuration, BOS and string
// descriptors are byte strings exactly as they would come off the wire, so a
// test or a fuzzer can serve any bytes at all, and every parsed descriptor
// the library hands out (libusb_get_active_config_descriptor,
// libusb_get_bos_descriptor) is parsed from them with every length checked.
// Requests other than standard GET_DESCRIPTOR go to the device's handler.
//
// The host keeps count of everything a caller must give back (contexts,
// device references, device lists, handles, claimed interfaces, parsed
// descriptors) and of misuse that real libusb would not survive (a second
// free, an unref below zero, a data stage with no buffer). Like the real
// library's devices, an unplugged device's objects stay valid while
// referenced, and its open handles then fail with LIBUSB_ERROR_NO_DEVICE.
//
// One thread at a time, as for the rest of the emulated hardware.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "emu/fault.h"

namespace emu::usb {

// A setup packet as the device receives it.
struct Setup {
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;
    bool in() const { return (requestType & 0x80) != 0; }
};

// Answers one request: for device to host, fills `data` (at most
// setup.length bytes are taken) and returns the count; for host to device,
// `data` holds the bytes sent. A negative return is the libusb error the
// transfer ends with (LIBUSB_ERROR_PIPE for a stall, LIBUSB_ERROR_TIMEOUT
// for no answer).
using RequestHandler = std::function<int(const Setup&, std::vector<uint8_t>& data)>;

struct Device {
    // Identity on the bus: the bus number, the hub ports from the root
    // (empty for a root hub) and the speed. The address is assigned when the
    // device is plugged, as the host does at enumeration.
    uint8_t busNumber = 1;
    std::vector<uint8_t> portPath = {1};
    int speed = 3;  // LIBUSB_SPEED_HIGH

    // Descriptors as the device sends them.
    std::vector<uint8_t> deviceDescriptor;
    std::vector<std::vector<uint8_t>> configurations;  // each whole (wTotalLength bytes, or whatever it says)
    std::vector<uint8_t> bos;                          // empty: the request stalls
    // String descriptors by index (index 0 is the language list); any
    // language gets the same one. Missing: the request stalls.
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> strings;
    // The active configuration's bConfigurationValue; 0 is unconfigured.
    uint8_t configuration = 1;
    // A kernel driver bound to the interfaces, which a claim must detach.
    bool kernelDriver = false;

    RequestHandler handler;  // requests other than GET_DESCRIPTOR; null: all stall

    // Failure on demand: opening (LIBUSB_ERROR_ACCESS), claiming
    // (LIBUSB_ERROR_BUSY) and control transfers (LIBUSB_ERROR_IO).
    FaultCounter openFaults, claimFaults, transferFaults;
};

// One control transfer as the host saw it.
struct Transfer {
    int deviceId = 0;
    Setup setup;
    std::vector<uint8_t> data;  // sent, or received
    int result = 0;             // what libusb_control_transfer returned
    unsigned timeoutMs = 0;
};

struct Host {
    Host() = default;
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
    // Gives up the host's own references, as a process exit unplugs all.
    ~Host();

    // Attaches a device and gives its id; it is in every device list from
    // now on (with hotplug). Plugging the same Device again (after Unplug)
    // makes a new libusb_device with a new address, as a re-enumeration
    // does, or at `address` when one is given (a bus that gave it again).
    int Plug(std::shared_ptr<Device> device, int address = 0);
    // Detaches it: later lists leave it out, and handles open on it fail.
    void Unplug(int id);
    bool Plugged(int id) const;

    // Run whenever a list is read from the system, before it is made (at
    // every libusb_get_device_list with hotplug, at libusb_init without):
    // where a test lets a device come back after a restart.
    std::function<void()> beforeListing;

    // libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG), and whether contexts
    // hear of devices that come and go.
    bool hotplug = true;

    FaultCounter initFaults;  // libusb_init fails with LIBUSB_ERROR_NO_MEM
    FaultCounter listFaults;  // libusb_get_device_list fails with LIBUSB_ERROR_NO_MEM

    std::vector<Transfer> transfers;

    // What callers hold now.
    int contexts = 0;
    int deviceObjects = 0;  // libusb_device objects alive (referenced)
    int deviceLists = 0;
    int handles = 0;
    int claims = 0;
    int parsedDescriptors = 0;  // configuration and BOS descriptors not yet freed
    // Calls real libusb would crash or corrupt memory on; each is described.
    std::vector<std::string> misuse;

    // Everything back to a host with no devices; objects callers still hold
    // stay valid (their devices unplugged).
    void UnplugAll();

    struct Slot;
    std::vector<std::unique_ptr<Slot>> slots;
    int nextAddress = 1;
};

// The one host of the process.
Host& LibUsb();

// Descriptor bytes for tests and seeds.
std::vector<uint8_t> DeviceDescriptor(uint16_t vendor, uint16_t product, uint8_t configurations = 1);
// A configuration with one interface (no endpoints) per entry of
// `interfaceClasses`, numbered from 0.
std::vector<uint8_t> ConfigurationDescriptor(uint8_t value, const std::vector<uint8_t>& interfaceClasses);
// A string descriptor of the ASCII text (UTF-16LE on the wire).
std::vector<uint8_t> StringDescriptor(const std::string& text);

}  // namespace emu::usb
