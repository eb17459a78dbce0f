// Placeholder until the emulated driver lands: every open fails.
#include "platform/device_io.h"

namespace platform {

Handle CreateFileA(const char*, uint32_t, uint32_t, void*, uint32_t, uint32_t, Handle) { return kInvalidHandle; }
bool DeviceIoControl(Handle, uint32_t, const void*, uint32_t, void*, uint32_t, uint32_t*, void*) { return false; }
bool CloseHandle(Handle) { return false; }

}  // namespace platform
