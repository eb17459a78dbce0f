// Linux has no diagnostic driver for the MAC chip: every open fails, so the
// driver back end finds nothing.
#include "platform/device_io.h"

namespace platform {

Handle CreateFileA(const char*, uint32_t, uint32_t, void*, uint32_t, uint32_t, Handle) { return kInvalidHandle; }

bool DeviceIoControl(Handle, uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t* returned, void*) {
    if (returned != nullptr) *returned = 0;
    return false;
}

bool CloseHandle(Handle) { return false; }

}  // namespace platform
