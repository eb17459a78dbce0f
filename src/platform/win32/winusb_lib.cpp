// The USB device library over WinUSB. A board is a present device interface
// of the registered GUID, which the board's WinUSB driver registers from its
// descriptors; SetupAPI lists their paths, and each is opened as a file and
// handed to WinUSB, which talks to the interface the path names.
#include "platform/winusb_lib.h"

#include "platform/guid_text.h"

#include <windows.h>
#include <setupapi.h>
#include <winusb.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The same two seconds as every other build: a board answers within
// milliseconds, a flash chunk write takes longest, and a dead board fails the
// request instead of hanging the host. WinUSB's own default is five.
constexpr ULONG kTransferTimeoutMs = 2000;

// The paths of the present device interfaces of `guid`, in SetupAPI's order.
std::vector<std::string> InterfacePaths(const GUID& guid) {
    std::vector<std::string> paths;
    const HDEVINFO set = SetupDiGetClassDevsA(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return paths;
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA itf{};
        itf.cbSize = sizeof itf;
        if (!SetupDiEnumDeviceInterfaces(set, nullptr, &guid, index, &itf)) break;  // ERROR_NO_MORE_ITEMS
        DWORD size = 0;
        SetupDiGetDeviceInterfaceDetailA(set, &itf, nullptr, 0, &size, nullptr);
        if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) continue;
        // DWORD-aligned storage for the variable-length detail record.
        std::vector<DWORD> storage((size + sizeof(DWORD) - 1) / sizeof(DWORD));
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(storage.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);  // the fixed part only
        if (!SetupDiGetDeviceInterfaceDetailA(set, &itf, detail, size, nullptr, nullptr)) continue;
        const size_t room = size - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
        paths.emplace_back(detail->DevicePath, strnlen(detail->DevicePath, room));
    }
    SetupDiDestroyDeviceInfoList(set);
    return paths;
}

}  // namespace

struct USB_Device::Impl {
    std::string path;  // the interface bound to; empty when none
    HANDLE file = INVALID_HANDLE_VALUE;
    WINUSB_INTERFACE_HANDLE usb = nullptr;

    void Close() {
        if (usb != nullptr) {
            WinUsb_Free(usb);
            usb = nullptr;
        }
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            file = INVALID_HANDLE_VALUE;
        }
    }
    void Bind(const std::string& to) {
        Close();
        path = to;
    }
};

USB_Device::USB_Device(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

USB_Device::~USB_Device() { impl_->Close(); }

bool USB_Device::Init_Device() {
    Impl& d = *impl_;
    if (d.usb != nullptr) return true;
    if (d.path.empty()) return false;
    // WinUSB requires an overlapped handle, even for the synchronous calls.
    d.file = CreateFileA(d.path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (d.file == INVALID_HANDLE_VALUE) return false;
    if (!WinUsb_Initialize(d.file, &d.usb)) {
        d.usb = nullptr;
        d.Close();
        return false;
    }
    ULONG timeout = kTransferTimeoutMs;
    WinUsb_SetPipePolicy(d.usb, 0, PIPE_TRANSFER_TIMEOUT, sizeof timeout, &timeout);  // pipe 0: control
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
    if (impl_->usb == nullptr || !TransferFitsBuffer(length, buffer, bufferLength)) return false;
    WINUSB_SETUP_PACKET setup{};
    setup.RequestType = SetupRequestType(direction, requestType, target);
    setup.Request = request;
    setup.Value = value;
    setup.Index = index;
    setup.Length = length;
    ULONG moved = 0;
    const BOOL ok = WinUsb_ControlTransfer(impl_->usb, setup, static_cast<PUCHAR>(buffer), length, &moved, nullptr);
    if (moved > length) moved = length;
    if (transferred) *transferred = moved;
    return ok && moved == length;
}

struct WinUSB_Lib::Impl {
    bool haveGuid = false;
    GUID guid{};
    std::vector<std::unique_ptr<USB_Device>> devices;
    int count = 0;
};

WinUSB_Lib::WinUSB_Lib() : impl_(new Impl) {}

WinUSB_Lib::~WinUSB_Lib() = default;

// SetupAPI and WinUSB need no start of their own.
bool WinUSB_Lib::Open() { return true; }

bool WinUSB_Lib::Register_GUID(const char* guid) {
    platform::GuidFields f;
    if (!platform::ParseGuidText(guid, &f)) return false;
    GUID parsed{};
    parsed.Data1 = f.data1;
    parsed.Data2 = f.data2;
    parsed.Data3 = f.data3;
    std::memcpy(parsed.Data4, f.data4, sizeof parsed.Data4);
    impl_->guid = parsed;
    impl_->haveGuid = true;
    return true;
}

int WinUSB_Lib::Enumerate_Devices() {
    Impl& lib = *impl_;
    int found = 0;
    if (lib.haveGuid) {
        for (const std::string& path : InterfacePaths(lib.guid)) {
            if (found < static_cast<int>(lib.devices.size())) {
                USB_Device::Impl& d = *lib.devices[found]->impl_;
                if (d.path == path && d.usb != nullptr) {
                    ++found;  // still there and connected: keep its connection
                    continue;
                }
            }
            if (found == static_cast<int>(lib.devices.size()))
                lib.devices.push_back(std::make_unique<USB_Device>(std::make_unique<USB_Device::Impl>()));
            USB_Device& d = *lib.devices[found];
            d.impl_->Bind(path);
            if (d.Init_Device()) ++found;
        }
    }
    lib.count = found;
    for (size_t i = static_cast<size_t>(lib.count); i < lib.devices.size(); ++i) lib.devices[i]->Free_Device();
    return lib.count;
}

int WinUSB_Lib::Device_Count() const { return impl_->count; }

USB_Device* WinUSB_Lib::Device(int position) {
    if (position < 0 || position >= impl_->count) return nullptr;
    return impl_->devices[static_cast<size_t>(position)].get();
}
