// The adapter library bound at run time: sfl37x7.dll, looked up the first time
// open_sfl is called. Until it is bound every call fails with kUnbound.
#include "platform/sfl37x7.h"

#include "platform/win32/support.h"

namespace platform {
namespace {

constexpr int kUnbound = -1;
constexpr const char* kLibrary = "sfl37x7.dll";

// Plain C calls (cdecl), the default of a C library on 32-bit Windows.
using NameCall = int(__cdecl*)(const char*);
using VoltageCall = int(__cdecl*)(int, int, int);
using IntCall = int(__cdecl*)(int);
using ScanCall = int(__cdecl*)(int, const unsigned char*, unsigned short, unsigned char*);

struct Bindings {
    NameCall open = nullptr;
    NameCall close = nullptr;
    VoltageCall voltage = nullptr;
    IntCall frequency = nullptr;
    IntCall reset = nullptr;
    ScanCall ir = nullptr;
    ScanCall dr = nullptr;
};

Bindings lib;
bool bindTried = false;

template <typename T>
T Export(HMODULE module, const char* name) {
    const char* const names[] = {name};
    return reinterpret_cast<T>(reinterpret_cast<void*>(win32::FindExport(module, names, 1)));
}

// Binds all seven calls or none: a library that lacks one is treated as absent.
void Bind() {
    if (bindTried) return;
    bindTried = true;
    HMODULE module = win32::LoadVendorLibrary(kLibrary);
    if (module == nullptr) return;
    Bindings b;
    b.open = Export<NameCall>(module, "open_sfl");
    b.close = Export<NameCall>(module, "close_sfl");
    b.voltage = Export<VoltageCall>(module, "set_tap_voltage");
    b.frequency = Export<IntCall>(module, "set_scan_frequency");
    b.reset = Export<IntCall>(module, "tms_reset");
    b.ir = Export<ScanCall>(module, "scan_ir");
    b.dr = Export<ScanCall>(module, "scan_dr");
    if (!b.open || !b.close || !b.voltage || !b.frequency || !b.reset || !b.ir || !b.dr) {
        FreeLibrary(module);
        return;
    }
    lib = b;
}

}  // namespace

int open_sfl(const char* name) {
    Bind();
    return lib.open ? lib.open(name) : kUnbound;
}
int close_sfl(const char* name) { return lib.close ? lib.close(name) : kUnbound; }
int set_tap_voltage(int tap, int a, int b) { return lib.voltage ? lib.voltage(tap, a, b) : kUnbound; }
int set_scan_frequency(int frequency) { return lib.frequency ? lib.frequency(frequency) : kUnbound; }
int tms_reset(int tap) { return lib.reset ? lib.reset(tap) : kUnbound; }
int scan_ir(int tap, const unsigned char* tdi, unsigned short bits, unsigned char* tdo) {
    return lib.ir ? lib.ir(tap, tdi, bits, tdo) : kUnbound;
}
int scan_dr(int tap, const unsigned char* tdi, unsigned short bits, unsigned char* tdo) {
    return lib.dr ? lib.dr(tap, tdi, bits, tdo) : kUnbound;
}

}  // namespace platform
