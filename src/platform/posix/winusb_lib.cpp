// The USB device library over libusb-1.0. A board is a device that names the
// registered interface GUID in its Microsoft OS descriptors, which is what
// WinUSB reads on Windows; the same descriptors find it here.
#include "platform/winusb_lib.h"

#include "platform/guid_text.h"

#include <libusb.h>

#include <string>
#include <vector>

#include "platform/ms_os_descriptors.h"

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

}  // namespace

struct USB_Device::Impl {
    libusb_device* device = nullptr;  // referenced while bound
    libusb_device_handle* handle = nullptr;
    int interfaceNumber = 0;

    void Close() {
        if (handle == nullptr) return;
        libusb_release_interface(handle, interfaceNumber);
        libusb_close(handle);
        handle = nullptr;
    }
    void Bind(libusb_device* dev, libusb_device_handle* h, int itf) {
        Close();
        if (device) libusb_unref_device(device);
        device = dev ? libusb_ref_device(dev) : nullptr;
        interfaceNumber = itf;
        handle = h;
    }
};

USB_Device::USB_Device(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

USB_Device::~USB_Device() { impl_->Bind(nullptr, nullptr, 0); }

bool USB_Device::Init_Device() {
    if (impl_->handle) return true;
    if (impl_->device == nullptr) return false;
    libusb_device_handle* h = nullptr;
    if (libusb_open(impl_->device, &h) != 0) return false;
    libusb_set_auto_detach_kernel_driver(h, 1);
    if (libusb_claim_interface(h, impl_->interfaceNumber) != 0) {
        libusb_close(h);
        return false;
    }
    impl_->handle = h;
    return true;
}

bool USB_Device::Free_Device() {
    impl_->Close();
    return true;
}

bool USB_Device::Control_Transfer(CTL_DIR_TYPE direction, CTL_REQ_TYPE requestType, CTL_TARGET_TYPE target,
                                  uint8_t request, uint16_t value, uint16_t index, uint16_t length, void* buffer,
                                  uint32_t bufferLength, uint32_t* transferred) {
    if (transferred) *transferred = 0;
    if (impl_->handle == nullptr || !TransferFitsBuffer(length, buffer, bufferLength)) return false;
    const int n = libusb_control_transfer(impl_->handle, SetupRequestType(direction, requestType, target), request, value, index,
                                          static_cast<unsigned char*>(buffer), length, kTransferTimeoutMs);
    if (n < 0) return false;
    if (transferred) *transferred = static_cast<uint32_t>(n);
    return n == length;
}

struct WinUSB_Lib::Impl {
    libusb_context* context = nullptr;
    std::string guid;
    std::vector<std::unique_ptr<USB_Device>> devices;
    int count = 0;
};

WinUSB_Lib::WinUSB_Lib() : impl_(new Impl) {}

WinUSB_Lib::~WinUSB_Lib() {
    impl_->devices.clear();  // their handles and references go before the context
    if (impl_->context) libusb_exit(impl_->context);
}

bool WinUSB_Lib::Open() {
    if (impl_->context) return true;
    return libusb_init(&impl_->context) == 0;
}

bool WinUSB_Lib::Register_GUID(const char* guid) {
    platform::GuidFields fields;
    if (!platform::ParseGuidText(guid, &fields)) return false;
    impl_->guid = guid;
    return true;
}

int WinUSB_Lib::Enumerate_Devices() {
    Impl& lib = *impl_;
    if (lib.guid.empty() || !Open()) {
        lib.count = 0;
    } else {
        libusb_device** list = nullptr;
        const ssize_t n = libusb_get_device_list(lib.context, &list);
        int found = 0;
        for (ssize_t i = 0; i < n; ++i) {
            libusb_device* dev = list[i];
            if (found < static_cast<int>(lib.devices.size()) && lib.devices[found]->impl_->device == dev &&
                lib.devices[found]->impl_->handle) {
                ++found;  // still there and connected: keep its connection
                continue;
            }
            libusb_device_handle* h = nullptr;
            if (libusb_open(dev, &h) != 0) continue;
            const int itf = DeclaredInterface(h, lib.guid);
            if (itf < 0) {
                libusb_close(h);
                continue;
            }
            if (found == static_cast<int>(lib.devices.size()))
                lib.devices.push_back(std::make_unique<USB_Device>(std::make_unique<USB_Device::Impl>()));
            USB_Device& d = *lib.devices[found];
            libusb_close(h);
            d.impl_->Bind(dev, nullptr, itf);
            if (d.Init_Device()) ++found;
        }
        if (list) libusb_free_device_list(list, 1);  // an empty list is allocated too
        lib.count = found;
    }
    for (size_t i = static_cast<size_t>(lib.count); i < lib.devices.size(); ++i) lib.devices[i]->Free_Device();
    return lib.count;
}

int WinUSB_Lib::Device_Count() const { return impl_->count; }

USB_Device* WinUSB_Lib::Device(int position) {
    if (position < 0 || position >= impl_->count) return nullptr;
    return impl_->devices[static_cast<size_t>(position)].get();
}
