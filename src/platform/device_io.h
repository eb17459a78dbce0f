// Device I/O on named device objects, in the shape of CreateFileA,
// DeviceIoControl and CloseHandle (the MAC chip's diagnostic driver).
//
// Linux has no such driver: there every open fails. The test build supplies an
// emulated driver behind the same calls.
#pragma once

#include <cstdint>

namespace platform {

using Handle = void*;

// What CreateFileA returns when the open fails (all bits set, as on Windows).
inline Handle const kInvalidHandle = reinterpret_cast<Handle>(~static_cast<uintptr_t>(0));

constexpr uint32_t kGenericRead = 0x80000000u;
constexpr uint32_t kGenericWrite = 0x40000000u;
constexpr uint32_t kOpenExisting = 3;

// Opens the device object `name` (a Win32 device-namespace name such as
// "\\.\NAME:"). Returns kInvalidHandle on failure. `security` and `templ` are
// passed through and are null for every caller of this system.
Handle CreateFileA(const char* name, uint32_t access, uint32_t shareMode, void* security,
                   uint32_t creationDisposition, uint32_t flagsAndAttributes, Handle templ);

// One synchronous I/O control request. `in` is read for `inSize` bytes, `out`
// receives at most `outSize` bytes; `*returned` (when not null) the count the
// driver wrote. No OVERLAPPED: `overlapped` is always null here. The caller
// owns both buffers for the duration of the call. True on success.
bool DeviceIoControl(Handle device, uint32_t code, const void* in, uint32_t inSize, void* out,
                     uint32_t outSize, uint32_t* returned, void* overlapped);

// Closes a handle that CreateFileA returned. True on success.
bool CloseHandle(Handle device);

}  // namespace platform
