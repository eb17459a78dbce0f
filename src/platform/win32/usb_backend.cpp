// The USB device library's back end over WinUSB. A board is a present
// device interface of the registered GUID, which the board's WinUSB driver
// registers from its descriptors; SetupAPI lists their paths, and each is
// opened as a file and handed to WinUSB, which talks to the interface the
// path names.
#include "board/usb/usb_backend.h"

#include <windows.h>
#include <setupapi.h>
#include <winusb.h>
#include <devpropdef.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The same two seconds as every other build: a board answers within
// milliseconds, a flash chunk write takes longest, and a dead board fails the
// request instead of hanging the host. WinUSB's own default is five.
constexpr ULONG kTransferTimeoutMs = 2000;
// WinUSB carries a whole 16-bit data stage in one control transfer.
constexpr uint16_t kWinUsbMaxControl = 0xFFFF;
// DEVPKEY_Device_LastArrivalDate (a FILETIME): when the device node last
// arrived, new each time the board re-enumerates under the same interface
// path.
constexpr DEVPROPKEY kLastArrivalDate = {
    {0x83da6326, 0x97a6, 0x4088, {0x94, 0x53, 0xa1, 0x92, 0x3f, 0x57, 0x3b, 0x29}}, 102};
constexpr DEVPROPTYPE kFileTimeType = 0x00000010;  // DEVPROP_TYPE_FILETIME

// WinUSB's answers for a device that has left: the handle is dead for good,
// whatever arrives under its path.
bool DeviceLeft(DWORD error) {
    return error == ERROR_BAD_COMMAND || error == ERROR_DEVICE_NOT_CONNECTED;
}

GUID ToGuid(const usb::GuidFields& f) {
    GUID g{};
    g.Data1 = f.data1;
    g.Data2 = f.data2;
    g.Data3 = f.data3;
    std::memcpy(g.Data4, f.data4, sizeof g.Data4);
    return g;
}

// The first location path of the device instance (a REG_MULTI_SZ such as
// "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USBMI(0)"): where the board is
// plugged in, the same after it comes back. Empty when Windows has none.
std::string LocationPath(HDEVINFO set, SP_DEVINFO_DATA* instance) {
    DWORD type = 0, size = 0;
    SetupDiGetDeviceRegistryPropertyA(set, instance, SPDRP_LOCATION_PATHS, &type, nullptr, 0, &size);
    if (size == 0) return std::string();
    std::vector<char> paths(size + 2, '\0');
    if (!SetupDiGetDeviceRegistryPropertyA(set, instance, SPDRP_LOCATION_PATHS, &type,
                                           reinterpret_cast<PBYTE>(paths.data()), size, nullptr) ||
        type != REG_MULTI_SZ)
        return std::string();
    return std::string(paths.data(), strnlen(paths.data(), size));
}

using GetDevicePropertyW = BOOL(WINAPI*)(HDEVINFO, PSP_DEVINFO_DATA, const DEVPROPKEY*, DEVPROPTYPE*, PBYTE,
                                       DWORD, PDWORD, DWORD);

// The device node's last arrival as text; empty where the system has no such
// property (before Windows Vista, or under an emulation), bound at run time
// so that the library still loads there.
std::string LastArrival(HDEVINFO set, SP_DEVINFO_DATA* instance) {
    static const auto get = reinterpret_cast<GetDevicePropertyW>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("setupapi.dll"), "SetupDiGetDevicePropertyW")));
    FILETIME when{};
    DEVPROPTYPE type = 0;
    if (get == nullptr ||
        !get(set, instance, &kLastArrivalDate, &type, reinterpret_cast<PBYTE>(&when), sizeof when, nullptr, 0) ||
        type != kFileTimeType)
        return std::string();
    return std::to_string((static_cast<unsigned long long>(when.dwHighDateTime) << 32) | when.dwLowDateTime);
}

}  // namespace

namespace usb {

struct Connection {
    HANDLE file;
    WINUSB_INTERFACE_HANDLE usb;
};

namespace backend {

// SetupAPI and WinUSB need no start of their own.
bool Start() { return true; }

uint16_t MaxControlLength() { return kWinUsbMaxControl; }

// SetupAPI only lists: no device is opened here, so `held` needs no looking at.
std::vector<Candidate> List(const InterfaceGuid& interfaceGuid, const std::vector<Candidate>&) {
    std::vector<Candidate> found;
    const GUID guid = ToGuid(interfaceGuid.fields);
    const HDEVINFO set = SetupDiGetClassDevsA(&guid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return found;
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
        SP_DEVINFO_DATA instance{};
        instance.cbSize = sizeof instance;
        if (!SetupDiGetDeviceInterfaceDetailA(set, &itf, detail, size, nullptr, &instance)) continue;
        const size_t room = size - offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath);
        Candidate c;
        c.address.assign(detail->DevicePath, strnlen(detail->DevicePath, room));
        c.key = LocationPath(set, &instance);
        // Without a location the interface path, which names the device by
        // its serial number where it has one, is the best identity there is.
        if (c.key.empty()) c.key = c.address;
        c.arrival = LastArrival(set, &instance);
        if (!c.address.empty()) found.push_back(c);
    }
    SetupDiDestroyDeviceInfoList(set);
    return found;
}

Connection* Open(const Candidate& candidate) {
    // WinUSB requires an overlapped handle, even for the synchronous calls.
    const HANDLE file = CreateFileA(candidate.address.c_str(), GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    WINUSB_INTERFACE_HANDLE usb = nullptr;
    if (!WinUsb_Initialize(file, &usb)) {
        CloseHandle(file);
        return nullptr;
    }
    ULONG timeout = kTransferTimeoutMs;
    WinUsb_SetPipePolicy(usb, 0, PIPE_TRANSFER_TIMEOUT, sizeof timeout, &timeout);  // pipe 0: control
    return new Connection{file, usb};
}

void Close(Connection* connection) {
    if (connection == nullptr) return;
    WinUsb_Free(connection->usb);
    CloseHandle(connection->file);
    delete connection;
}

// WinUSB has no question that tells a dead handle without a request; the
// arrival in the listing and the transfers' errors tell instead.
bool Alive(Connection*) { return true; }

TransferResult Control(Connection* connection, uint8_t setupType, uint8_t request, uint16_t value, uint16_t index,
                       uint16_t length, uint8_t* data) {
    WINUSB_SETUP_PACKET setup{};
    setup.RequestType = setupType;
    setup.Request = request;
    setup.Value = value;
    setup.Index = index;
    setup.Length = length;
    ULONG moved = 0;
    const BOOL ok = WinUsb_ControlTransfer(connection->usb, setup, data, length, &moved, nullptr);
    return TransferResult{ok != FALSE, moved, ok == FALSE && DeviceLeft(GetLastError())};
}

}  // namespace backend
}  // namespace usb
