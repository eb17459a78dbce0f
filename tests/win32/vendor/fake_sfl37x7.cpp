// A stand-in for the adapter library: records each call's arguments; a scan
// returns its input bits inverted.
#include "fake_state.h"

#include <cstring>

namespace {
SflState state;

void Note(int a, int b = 0, int c = 0, int d = 0) {
    ++state.calls;
    state.args[0] = a;
    state.args[1] = b;
    state.args[2] = c;
    state.args[3] = d;
}

int Scan(int tap, const unsigned char* tdi, unsigned short bits, unsigned char* tdo) {
    Note(tap, bits);
    for (unsigned i = 0; i < (bits + 7u) / 8u; ++i) tdo[i] = static_cast<unsigned char>(~tdi[i]);
    return state.result;
}
}  // namespace

extern "C" {

__declspec(dllexport) SflState* FakeSflState() { return &state; }

__declspec(dllexport) int open_sfl(const char* name) {
    Note(1);
    std::strncpy(state.lastName, name, sizeof state.lastName - 1);
    return state.result;
}
__declspec(dllexport) int close_sfl(const char* name) {
    Note(2);
    std::strncpy(state.lastName, name, sizeof state.lastName - 1);
    return state.result;
}
__declspec(dllexport) int set_tap_voltage(int tap, int a, int b) {
    Note(tap, a, b);
    return state.result;
}
__declspec(dllexport) int set_scan_frequency(int frequency) {
    Note(frequency);
    return state.result;
}
__declspec(dllexport) int tms_reset(int tap) {
    Note(tap);
    return state.result;
}
__declspec(dllexport) int scan_ir(int tap, const unsigned char* tdi, unsigned short bits, unsigned char* tdo) {
    return Scan(tap, tdi, bits, tdo);
}
__declspec(dllexport) int scan_dr(int tap, const unsigned char* tdi, unsigned short bits, unsigned char* tdo) {
    return Scan(tap, tdi, bits, tdo);
}

}  // extern "C"
