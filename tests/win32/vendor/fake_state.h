// What the stand-in vendor DLLs record of the calls made to them, in the one
// layout the DLLs and the tests that read it back share, and how a test
// reaches a loaded stand-in's record.
#pragma once

#include <windows.h>

#include <cstdint>

// FakeWinIoState() of the WinIo stand-in: 64 KiB of port bytes and the calls.
struct WinIoState {
    int initializeCalls = 0;
    int shutdownCalls = 0;
    int portCalls = 0;
    int lastWidth = 0;
    bool failReads = false;
    uint8_t ports[0x10000] = {};
};

// FakeSflState() of the adapter library's stand-in.
struct SflState {
    char lastName[16] = {};
    int calls = 0;
    int args[4] = {};
    int result = 0;
};

// The record that `accessor` of the loaded `dll` returns; null when the DLL is
// not loaded or has no such export.
template <typename T>
T* StateOf(const char* dll, const char* accessor) {
    HMODULE module = GetModuleHandleA(dll);
    if (module == nullptr) return nullptr;
    using Accessor = T* (*)();
    const auto get = reinterpret_cast<Accessor>(reinterpret_cast<void*>(GetProcAddress(module, accessor)));
    return get != nullptr ? get() : nullptr;
}
