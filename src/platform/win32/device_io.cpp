// Device I/O on the driver's device objects: the Windows calls themselves.
#include "platform/device_io.h"

#include <windows.h>

namespace platform {

static_assert(sizeof(DeviceHandle) == sizeof(HANDLE), "a device handle carries a Windows HANDLE");
static_assert(kDeviceRead == GENERIC_READ && kDeviceWrite == GENERIC_WRITE && kOpenExistingObject == OPEN_EXISTING,
              "the access rights and disposition are the Windows ones");

DeviceHandle OpenDeviceObject(const char* name, uint32_t access, uint32_t shareMode, uint32_t disposition,
                              uint32_t flags) {
    HANDLE device = ::CreateFileA(name, access, shareMode, nullptr, disposition, flags, nullptr);
    return device == INVALID_HANDLE_VALUE ? kNoDevice : device;
}

bool ControlDeviceObject(DeviceHandle device, uint32_t code, const void* in, uint32_t inSize, void* out,
                         uint32_t outSize, uint32_t* returned) {
    DWORD count = 0;
    const BOOL ok = ::DeviceIoControl(device, code, const_cast<void*>(in), inSize, out, outSize, &count, nullptr);
    if (returned != nullptr) *returned = count;
    return ok != FALSE;
}

// INVALID_HANDLE_VALUE is also the current process's pseudo-handle, which
// CloseHandle "closes" with success: refuse it, and null, here.
bool CloseDeviceObject(DeviceHandle device) {
    if (device == kNoDevice || device == nullptr) return false;
    return ::CloseHandle(device) != FALSE;
}

}  // namespace platform
