// Shared by the Windows implementations of the platform headers.
#pragma once

#include <windows.h>

#include <cstdint>

namespace platform::win32 {

// Loads a vendor library by file name from this module's own folder, then from
// the system's safe search (the application's folder, System32); never from
// the current directory or PATH, which whoever starts the host can plant a
// look-alike in. Null when it is not installed.
HMODULE LoadVendorLibrary(const char* fileName);

}  // namespace platform::win32
