// Port access through WinIo, bound at run time from its DLL when port access
// is first asked for (never from the library's attach, which runs under the
// loader lock). Without the DLL, or when its own InitializeWinIo refuses, no
// access reaches the hardware and a read gives the idle level 0xFF.
#include "platform/port_io.h"

#include "platform/dynamic_library.h"

#include <windows.h>

namespace platform {
namespace {

// WinIo's calls, stdcall as its DLL exports them. A port value travels in a
// DWORD whatever the access width; width 1 is a byte access.
using InitializeCall = bool(WINAPI*)();
using ShutdownCall = void(WINAPI*)();
using GetPortCall = bool(WINAPI*)(WORD port, DWORD* value, BYTE width);
using SetPortCall = bool(WINAPI*)(WORD port, DWORD value, BYTE width);

constexpr BYTE kByteAccess = 1;

// The 32-bit DLL of the current WinIo release first, then the older name.
constexpr const char* kWinIoLibraries[] = {"WinIo32", "WinIo"};

struct WinIo {
    InitializeCall initialize = nullptr;
    ShutdownCall shutdown = nullptr;
    GetPortCall getPort = nullptr;
    SetPortCall setPort = nullptr;
};

WinIo winIo;
bool bindTried = false;
bool accessEnabled = false;

// Undecorated names first; a DLL built without a .def file exports the
// stdcall-decorated ones.
template <typename T>
T Export(void* lib, const char* plain, const char* decorated) {
    void* symbol = DynamicSymbol(lib, plain);
    if (symbol == nullptr) symbol = DynamicSymbol(lib, decorated);
    return reinterpret_cast<T>(symbol);
}

// Binds all four calls or none: a DLL that lacks one is treated as absent.
// The DLL stays loaded for the life of the process.
void Bind() {
    if (bindTried) return;
    bindTried = true;
    for (const char* name : kWinIoLibraries) {
        void* lib = OpenDynamicLibrary(name);
        if (lib == nullptr) continue;
        WinIo w;
        w.initialize = Export<InitializeCall>(lib, "InitializeWinIo", "_InitializeWinIo@0");
        w.shutdown = Export<ShutdownCall>(lib, "ShutdownWinIo", "_ShutdownWinIo@0");
        w.getPort = Export<GetPortCall>(lib, "GetPortVal", "_GetPortVal@12");
        w.setPort = Export<SetPortCall>(lib, "SetPortVal", "_SetPortVal@12");
        if (w.initialize && w.shutdown && w.getPort && w.setPort) {
            winIo = w;
            return;
        }
        CloseDynamicLibrary(lib);
    }
}

}  // namespace

// WinIo opens every port to the process: the ranges don't narrow it.
bool EnablePortAccess(const PortRange*, unsigned) {
    Bind();
    if (!accessEnabled && winIo.initialize != nullptr) accessEnabled = winIo.initialize();
    return accessEnabled;
}

PortAccessRefusal PortAccessRefusalReason() {
    if (accessEnabled || !bindTried) return PortAccessRefusal::kNone;
    return winIo.initialize == nullptr ? PortAccessRefusal::kNoDriver : PortAccessRefusal::kRefused;
}

// Runs within the library's detach: only WinIo's own shutdown, the DLL is not
// unloaded from there.
void DisablePortAccess() {
    if (accessEnabled) winIo.shutdown();
    accessEnabled = false;
}

uint8_t PortReadByte(uint16_t address) {
    if (!accessEnabled) return kPortIdleLevel;
    DWORD value = kPortIdleLevel;
    if (!winIo.getPort(address, &value, kByteAccess)) return kPortIdleLevel;
    return static_cast<uint8_t>(value);
}

void PortWriteByte(uint16_t address, uint8_t value) {
    if (accessEnabled) winIo.setPort(address, value, kByteAccess);
}

}  // namespace platform
