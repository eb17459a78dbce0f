// Run-time binding of a vendor's shared library: the one seam through which
// the adapter library and WinIo are bound. linux/ and win32/ implement it.
#pragma once

namespace platform {

// Opens the library `baseName` names (the file name without its prefix and
// extension: "sfl37x7" is libsfl37x7.so through the dynamic loader's usual
// search, or sfl37x7.dll from the safe search of win32/support.h). Null when
// it is not installed.
void* OpenDynamicLibrary(const char* baseName);

// The address of the function `symbol` exported by `library`, or null.
void* DynamicSymbol(void* library, const char* symbol);

void CloseDynamicLibrary(void* library);

}  // namespace platform
