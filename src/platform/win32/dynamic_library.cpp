#include "platform/dynamic_library.h"

#include "platform/win32/support.h"

#include <string>

namespace platform {

void* OpenDynamicLibrary(const char* baseName) {
    const std::string file = std::string(baseName) + ".dll";
    return reinterpret_cast<void*>(win32::LoadVendorLibrary(file.c_str()));
}

void* DynamicSymbol(void* library, const char* symbol) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), symbol));
}

void CloseDynamicLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace platform
