// Device I/O on the driver's device objects: the Windows calls themselves.
#include "platform/device_io.h"

#include <windows.h>

namespace platform {

static_assert(sizeof(Handle) == sizeof(HANDLE), "a platform handle carries a Windows HANDLE");

Handle CreateFileA(const char* name, uint32_t access, uint32_t shareMode, void* security,
                   uint32_t creationDisposition, uint32_t flagsAndAttributes, Handle templ) {
    HANDLE device = ::CreateFileA(name, access, shareMode, static_cast<SECURITY_ATTRIBUTES*>(security),
                                  creationDisposition, flagsAndAttributes, templ);
    return device == INVALID_HANDLE_VALUE ? kInvalidHandle : device;
}

bool DeviceIoControl(Handle device, uint32_t code, const void* in, uint32_t inSize, void* out,
                     uint32_t outSize, uint32_t* returned, void* overlapped) {
    DWORD count = 0;
    const BOOL ok = ::DeviceIoControl(device, code, const_cast<void*>(in), inSize, out, outSize, &count,
                                      static_cast<OVERLAPPED*>(overlapped));
    if (returned != nullptr) *returned = count;
    return ok != FALSE;
}

// INVALID_HANDLE_VALUE is also the current process's pseudo-handle, which
// CloseHandle "closes" with success: refuse it, and null, here.
bool CloseHandle(Handle device) {
    if (device == kInvalidHandle || device == nullptr) return false;
    return ::CloseHandle(device) != FALSE;
}

}  // namespace platform
