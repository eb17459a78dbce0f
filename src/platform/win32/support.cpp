#include "platform/win32/support.h"

#include <cstring>

namespace platform::win32 {

namespace {

// The module that holds this code: the DLL when the layer is linked into one,
// the program otherwise.
HMODULE ThisModule() {
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&ThisModule), &self);
    return self;
}

}  // namespace

HMODULE LoadVendorLibrary(const char* fileName) {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(ThisModule(), path, MAX_PATH);
    if (length > 0 && length < MAX_PATH) {
        char* slash = std::strrchr(path, '\\');
        const size_t folder = slash != nullptr ? static_cast<size_t>(slash - path) + 1 : 0;
        if (folder + std::strlen(fileName) < MAX_PATH) {
            std::strcpy(path + folder, fileName);
            // A full path: only that file is tried; its own imports are looked
            // up beside it.
            if (HMODULE lib = LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)) return lib;
        }
    }
    return LoadLibraryExA(fileName, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
}

}  // namespace platform::win32
