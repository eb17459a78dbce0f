// The adapter library bound at run time, the first time open_sfl is called.
// Until it is bound every call fails with kUnbound.
#include "jtag/adapters/sfl37x7.h"

#include "platform/dynamic_library.h"

namespace sfl37x7 {
namespace {

using platform::CloseDynamicLibrary;
using platform::DynamicSymbol;
using platform::OpenDynamicLibrary;

constexpr int kUnbound = -1;
constexpr const char* kLibrary = "sfl37x7";

// Plain C calls: cdecl, the default of a C library on 32-bit Windows too.
using NameCall = int (*)(const char*);
using VoltageCall = int (*)(int, int, int);
using IntCall = int (*)(int);
using ScanCall = int (*)(int, const unsigned char*, unsigned short, unsigned char*);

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
T Resolve(void* library, const char* symbol) {
    return reinterpret_cast<T>(DynamicSymbol(library, symbol));
}

// Binds all seven calls or none: a library that lacks one is treated as absent.
void Bind() {
    if (bindTried) return;
    bindTried = true;
    void* library = OpenDynamicLibrary(kLibrary);
    if (library == nullptr) return;
    Bindings b;
    b.open = Resolve<NameCall>(library, "open_sfl");
    b.close = Resolve<NameCall>(library, "close_sfl");
    b.voltage = Resolve<VoltageCall>(library, "set_tap_voltage");
    b.frequency = Resolve<IntCall>(library, "set_scan_frequency");
    b.reset = Resolve<IntCall>(library, "tms_reset");
    b.ir = Resolve<ScanCall>(library, "scan_ir");
    b.dr = Resolve<ScanCall>(library, "scan_dr");
    if (!b.open || !b.close || !b.voltage || !b.frequency || !b.reset || !b.ir || !b.dr) {
        CloseDynamicLibrary(library);
        return;
    }
    lib = b;
}

}  // namespace

int open_sfl(const char* name) {
    Bind();
    return lib.open ? lib.open(name) : kUnbound;
}
bool LibraryBound() { return lib.open != nullptr; }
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

}  // namespace sfl37x7
