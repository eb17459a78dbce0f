// Shared by the Windows implementations of the platform headers.
#pragma once

#include <windows.h>

#include <cstdint>

namespace platform::win32 {

// Marks the registers of the parallel port at `ioBase` (data, status, control
// and the ECP extended control register at + 0x402) as accessible; port I/O
// at any other address is refused.
void AllowParallelPort(uint32_t ioBase);

// Loads a vendor library by file name from this module's own folder, then from
// the system's safe search (the application's folder, System32); never from
// the current directory or PATH, which whoever starts the host can plant a
// look-alike in. Null when it is not installed.
HMODULE LoadVendorLibrary(const char* fileName);

// The first of `names` that `module` exports, or null.
FARPROC FindExport(HMODULE module, const char* const* names, unsigned count);

}  // namespace platform::win32
