#include "jtag/jtag_scan.h"

JtagTapRecord JtagTapTable[kJtagTapCount] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};

namespace {

// Two 16-bit words of data and a 16-bit zero: the in-buffer the adapter is
// given for scans of up to 32 bits.
constexpr int kScanInBytes = 6;

constexpr uint32_t ScanMask(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u; }

}  // namespace

bool JtagBatch::Add(bool ir, uint32_t value, uint32_t* captured, int bits) {
    // Cleared first, so a failed scan is never read as stale data.
    if (captured != nullptr) *captured = 0;
    if (bits < 1 || bits > kJtagWordBits || count_ == kMaxScans) return false;

    const uint32_t mask = ScanMask(bits);
    const uint32_t in = value & mask;
    const uint8_t tdi[kScanInBytes] = {
        static_cast<uint8_t>(in), static_cast<uint8_t>(in >> 8), static_cast<uint8_t>(in >> 16),
        static_cast<uint8_t>(in >> 24), 0, 0,
    };
    Pending& p = pending_[count_++];
    p = Pending{{0, 0, 0, 0}, captured, mask, false};
    // A scan whose output nobody wants asks for none: an adapter that
    // queues then reads nothing back for it.
    uint8_t* tdo = captured != nullptr ? p.tdo : nullptr;
    p.ok = record_.Adapter().scan(record_.tapNumber, ir, tdi, static_cast<unsigned>(bits), tdo) == 0;
    return p.ok;
}

bool JtagBatch::Run() {
    const bool ran = record_.Adapter().flush(record_.tapNumber) == 0;
    for (int i = 0; i < count_; ++i) {
        const Pending& p = pending_[i];
        if (!ran || !p.ok || p.captured == nullptr) continue;
        const uint32_t out = static_cast<uint32_t>(p.tdo[0]) | static_cast<uint32_t>(p.tdo[1]) << 8 |
                             static_cast<uint32_t>(p.tdo[2]) << 16 | static_cast<uint32_t>(p.tdo[3]) << 24;
        *p.captured = out & p.mask;
    }
    count_ = 0;
    return ran;
}

bool JtagScanIr(const JtagTapRecord& record, uint32_t value, uint32_t* captured, int bits) {
    JtagBatch batch(record);
    return batch.Ir(value, captured, bits) && batch.Run();
}

bool JtagScanDr(const JtagTapRecord& record, uint32_t value, uint32_t* captured, int bits) {
    JtagBatch batch(record);
    return batch.Dr(value, captured, bits) && batch.Run();
}
