#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <string>

namespace platform {

void* OpenDynamicLibrary(const char* baseName) {
    const std::string file = std::string("lib") + baseName + ".so";
    return dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* DynamicSymbol(void* library, const char* symbol) { return dlsym(library, symbol); }

void CloseDynamicLibrary(void* library) { dlclose(library); }

}  // namespace platform
