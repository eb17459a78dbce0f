// The raw scans offered to scripts, on the TAP of a JTAG device.
#include "contract/interrupt.h"
#include "jtag/jtag_backend.h"
#include "jtag/jtag_scan.h"
#include "platform/counter.h"
#include "platform/sfl37x7.h"

namespace {

constexpr int kBitsPerByte = 8;
constexpr uint8_t kRawDone = 1u << 1;
constexpr uint8_t kRawError = 1u << 0;

// The TAP record `handle` is, or null: whatever else a caller hands in (a
// simulated device's record, say) never reaches the adapter library.
const JtagTapRecord* TapOf(BackendHandle handle) {
    for (const JtagTapRecord& record : JtagTapTable) {
        if (handle == reinterpret_cast<BackendHandle>(&record)) return &record;
    }
    return nullptr;
}

// The library reads and writes (bits + 7) / 8 bytes of the script's buffers,
// so a count that needs more than either holds never reaches it.
bool BitsFit(int bits, int tdiLength, int tdoLength) {
    if (bits < 0 || bits > kJtagMaxRawBits) return false;
    const int bytes = (bits + kBitsPerByte - 1) / kBitsPerByte;
    return bytes <= tdiLength && bytes <= tdoLength;
}

}  // namespace

int JtagRawReset(BackendHandle handle) {
    const JtagTapRecord* tap = TapOf(handle);
    if (tap == nullptr) return kJtagNotJtag;
    return platform::tms_reset(tap->tapNumber);
}

int JtagRawIr(BackendHandle handle, const uint8_t* tdi, int tdiLength, int bits, uint8_t* tdo, int tdoLength) {
    const JtagTapRecord* tap = TapOf(handle);
    if (tap == nullptr) return kJtagNotJtag;
    if (!BitsFit(bits, tdiLength, tdoLength)) return kJtagRawRefused;
    return platform::scan_ir(tap->tapNumber, tdi, static_cast<unsigned short>(bits), tdo);
}

int JtagRawDr(BackendHandle handle, const uint8_t* tdi, int tdiLength, int bits, uint8_t* tdo, int tdoLength,
              int timeoutMs) {
    const JtagTapRecord* tap = TapOf(handle);
    if (tap == nullptr) return kJtagNotJtag;
    if (!BitsFit(bits, tdiLength, tdoLength)) return kJtagRawRefused;
    // A poll looks at tdo's first byte, which must exist; a negative limit
    // would be taken as some 49 days of polling.
    if (timeoutMs < 0 || (timeoutMs > 0 && tdoLength < 1)) return kJtagRawRefused;

    const unsigned short count = static_cast<unsigned short>(bits);
    int result = platform::scan_dr(tap->tapNumber, tdi, count, tdo);
    if (result != 0 || timeoutMs == 0) return result;

    const uint32_t start = platform::MillisecondTicks();
    for (;;) {
        if ((tdo[0] & kRawDone) != 0) return kStatusOk;
        if ((tdo[0] & kRawError) != 0) return kStatusFailed;
        result = platform::scan_dr(tap->tapNumber, tdi, count, tdo);
        if (result != 0) return result;
        // An interrupt stops the poll between two whole scans.
        if (platform::MillisecondTicks() - start > static_cast<uint32_t>(timeoutMs) || InterruptRequested())
            return kStatusFailed;
    }
}
