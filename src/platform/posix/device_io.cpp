// Linux has no diagnostic driver for the MAC chip: every open fails, so the
// driver back end finds nothing.
#include "platform/device_io.h"

namespace platform {

DeviceHandle OpenDeviceObject(const char*, uint32_t, uint32_t, uint32_t, uint32_t) { return kNoDevice; }

bool ControlDeviceObject(DeviceHandle, uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t* returned) {
    if (returned != nullptr) *returned = 0;
    return false;
}

bool CloseDeviceObject(DeviceHandle) { return false; }

}  // namespace platform
