// A stand-in for the WinIo DLL: 64 KiB of port bytes in memory, and a record
// of what was asked of it, read back by the test through FakeWinIoState.
#include "fake_state.h"

#include <windows.h>

#include <cstdint>

namespace {
WinIoState state;
}  // namespace

extern "C" {

__declspec(dllexport) WinIoState* FakeWinIoState() { return &state; }

__declspec(dllexport) bool WINAPI InitializeWinIo() {
    ++state.initializeCalls;
    return true;
}

__declspec(dllexport) void WINAPI ShutdownWinIo() { ++state.shutdownCalls; }

__declspec(dllexport) bool WINAPI GetPortVal(WORD port, DWORD* value, BYTE width) {
    ++state.portCalls;
    state.lastWidth = width;
    if (state.failReads || width != 1) return false;
    *value = state.ports[port];
    return true;
}

__declspec(dllexport) bool WINAPI SetPortVal(WORD port, DWORD value, BYTE width) {
    ++state.portCalls;
    state.lastWidth = width;
    if (width != 1) return false;
    state.ports[port] = static_cast<uint8_t>(value);
    return true;
}

}  // extern "C"
