// The raw scans offered to scripts, on the TAP of a JTAG device.
#include "jtag/jtag_backend.h"
#include "jtag/jtag_poll.h"
#include "jtag/jtag_scan.h"

namespace {

constexpr int kBitsPerByte = 8;

// The TAP record `handle` is, or null: whatever else a caller hands in (a
// simulated device's record, say) never reaches an adapter.
const JtagTapRecord* TapOf(BackendHandle handle) {
    for (const JtagTapRecord& record : JtagTapTable) {
        if (handle == reinterpret_cast<BackendHandle>(&record)) return &record;
    }
    return nullptr;
}

// The adapter reads and writes (bits + 7) / 8 bytes of the script's buffers,
// so a count that needs more than either holds never reaches it.
bool BitsFit(int bits, int tdiLength, int tdoLength) {
    if (bits < 0 || bits > kJtagMaxRawBits) return false;
    const int bytes = (bits + kBitsPerByte - 1) / kBitsPerByte;
    return bytes <= tdiLength && bytes <= tdoLength;
}

// One scan run at once: queued and flushed on an adapter that queues. The
// bit count reaches the adapter as the 16-bit value the library takes.
int RunScan(const JtagTapRecord& tap, bool ir, const uint8_t* tdi, int bits, uint8_t* tdo) {
    const JtagAdapterOps& adapter = tap.Adapter();
    const int result = adapter.scan(tap.tapNumber, ir, tdi, static_cast<unsigned short>(bits), tdo);
    return result != 0 ? result : adapter.flush(tap.tapNumber);
}

struct RawPoll {
    const JtagTapRecord& tap;
    const uint8_t* tdi;
    int bits;
    uint8_t* tdo;
};

uint8_t FirstByte(void* context) { return static_cast<RawPoll*>(context)->tdo[0]; }

int Rescan(void* context) {
    const auto& poll = *static_cast<RawPoll*>(context);
    return RunScan(poll.tap, false, poll.tdi, poll.bits, poll.tdo);
}

}  // namespace

int JtagRawReset(BackendHandle handle) {
    const JtagTapRecord* tap = TapOf(handle);
    if (tap == nullptr) return kJtagNotJtag;
    return tap->Adapter().reset(tap->tapNumber);
}

int JtagRawIr(BackendHandle handle, const uint8_t* tdi, int tdiLength, int bits, uint8_t* tdo, int tdoLength) {
    const JtagTapRecord* tap = TapOf(handle);
    if (tap == nullptr) return kJtagNotJtag;
    if (!BitsFit(bits, tdiLength, tdoLength)) return kJtagRawRefused;
    return RunScan(*tap, true, tdi, bits, tdo);
}

int JtagRawDr(BackendHandle handle, const uint8_t* tdi, int tdiLength, int bits, uint8_t* tdo, int tdoLength,
              int timeoutMs) {
    const JtagTapRecord* tap = TapOf(handle);
    if (tap == nullptr) return kJtagNotJtag;
    if (!BitsFit(bits, tdiLength, tdoLength)) return kJtagRawRefused;
    // A poll looks at tdo's first byte, which must exist; a negative limit
    // would be taken as some 49 days of polling.
    if (timeoutMs < 0 || (timeoutMs > 0 && tdoLength < 1)) return kJtagRawRefused;

    const int result = RunScan(*tap, false, tdi, bits, tdo);
    if (result != 0 || timeoutMs == 0) return result;

    RawPoll poll{*tap, tdi, bits, tdo};
    int scanResult = 0;
    switch (JtagPoll(static_cast<uint32_t>(timeoutMs), FirstByte, Rescan, &poll, &scanResult)) {
        case JtagPollEnd::Done: return kStatusOk;
        case JtagPollEnd::ScanFailed: return scanResult;
        case JtagPollEnd::Error:
        case JtagPollEnd::TimedOut: break;
    }
    return kStatusFailed;
}
