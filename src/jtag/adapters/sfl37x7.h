// The USB JTAG adapter library, reached through its seven C calls.
//
// Every call returns 0 for success and a non-zero code of the library's own on
// failure. Bits of a scan are packed first bit in bit 0 of byte 0. A scan of
// `bits` bits reads (bits + 7) / 8 bytes of `tdi` and writes at most that many
// bytes of `tdo`; the caller guarantees both buffers hold that much.
//
// In production the calls are bound at run time from the vendor's library
// (libsfl37x7.so through the dynamic loader's search path, sfl37x7.dll on
// Windows) the first time open_sfl is called. When the library is not
// installed, open_sfl fails and every other call fails too; nothing crashes.
// The binding goes through platform/dynamic_library.h, the same on every
// system; the tests link the emulated adapter in its place.
#pragma once

namespace sfl37x7 {

int open_sfl(const char* name);
int close_sfl(const char* name);
int set_tap_voltage(int tap, int a, int b);
int set_scan_frequency(int frequency);
int tms_reset(int tap);
int scan_ir(int tap, const unsigned char* tdi, unsigned short bits, unsigned char* tdo);
int scan_dr(int tap, const unsigned char* tdi, unsigned short bits, unsigned char* tdo);

// True once an open_sfl has found the library with all seven calls: false
// tells a failed open of a missing library from the library's own refusal.
bool LibraryBound();

}  // namespace sfl37x7
