// Device I/O on named device objects (the MAC chip's diagnostic driver):
// open one by name, send it synchronous I/O control requests, close it.
//
// Linux has no such driver and no device objects: the driver client reaches
// the kernel's network drivers through a transport of its own there
// (src/mii_driver). The test build supplies an emulated driver behind these
// calls on every system.
#pragma once

#include <cstdint>

namespace platform {

using DeviceHandle = void*;

// What OpenDeviceObject returns when the open fails (all bits set).
inline DeviceHandle const kNoDevice = reinterpret_cast<DeviceHandle>(~static_cast<uintptr_t>(0));

// Access rights, and the disposition that opens only an object that exists.
constexpr uint32_t kDeviceRead = 0x80000000u;
constexpr uint32_t kDeviceWrite = 0x40000000u;
constexpr uint32_t kOpenExistingObject = 3;

// Opens the device object `name` (a device-namespace name such as
// "\\.\NAME:") with `access`, `shareMode` (0: exclusive), `disposition` and
// `flags` (0: synchronous I/O). Returns kNoDevice on failure.
DeviceHandle OpenDeviceObject(const char* name, uint32_t access, uint32_t shareMode, uint32_t disposition,
                              uint32_t flags);

// One synchronous I/O control request. `in` is read for `inSize` bytes, `out`
// receives at most `outSize` bytes; `*returned` (when not null) the count the
// driver wrote. The caller owns both buffers for the duration of the call.
// True on success.
bool ControlDeviceObject(DeviceHandle device, uint32_t code, const void* in, uint32_t inSize, void* out,
                         uint32_t outSize, uint32_t* returned);

// Closes a handle that OpenDeviceObject returned. True on success.
bool CloseDeviceObject(DeviceHandle device);

}  // namespace platform
