// The vendor's adapter library as an entry of the adapter table: each call
// goes straight to the library, so nothing is ever queued.
#include "jtag/adapters/sfl37x7.h"
#include "jtag/jtag_adapter.h"
#include "jtag/jtag_enumerate.h"
#include "jtag/jtag_notes.h"

#include <cstdio>

namespace {

const char* Label(int tap) {
    static char label[64];
    std::snprintf(label, sizeof label, "the vendor library's adapter %s, TAP %d", kJtagAdapterName, tap);
    return label;
}

int Open(int tap) {
    const int result = sfl37x7::open_sfl(kJtagAdapterName);
    if (result != 0) {
        char text[sizeof(JtagAccessNote::text)];
        if (sfl37x7::LibraryBound()) {
            std::snprintf(text, sizeof text, "the vendor library opened no adapter: open_sfl(\"%s\") returned %d",
                          kJtagAdapterName, result);
        } else {
            std::snprintf(text, sizeof text, "the vendor library sfl37x7 is not installed");
        }
        JtagNote(tap - 1, "sfl37x7", text);
    }
    return result;
}

void Close(int) { sfl37x7::close_sfl(kJtagAdapterName); }
int SetVoltage(int tap, int a, int b) { return sfl37x7::set_tap_voltage(tap, a, b); }
int SetFrequency(int, int frequency) { return sfl37x7::set_scan_frequency(frequency); }
int Reset(int tap) { return sfl37x7::tms_reset(tap); }

// The library writes at most (bits + 7) / 8 bytes of tdo; a scan whose
// output nobody wants still needs somewhere to put them.
int Scan(int tap, bool ir, const uint8_t* tdi, unsigned bits, uint8_t* tdo) {
    uint8_t discard[kJtagMaxRawBits / 8 + 1];
    const auto count = static_cast<unsigned short>(bits);
    uint8_t* out = tdo != nullptr ? tdo : discard;
    return ir ? sfl37x7::scan_ir(tap, tdi, count, out) : sfl37x7::scan_dr(tap, tdi, count, out);
}

int Flush(int) { return 0; }
bool Broken(int) { return false; }

}  // namespace

const JtagAdapterOps kSflAdapter = {"sfl37x7", Label, Open, Close, SetVoltage, SetFrequency, Reset, Scan, Flush, Broken};
