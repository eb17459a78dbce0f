#include "jtag/jtag_scan.h"

#include "platform/sfl37x7.h"

JtagTapRecord JtagTapTable[kJtagTapCount] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};

namespace {

// Two 16-bit words of data and a 16-bit zero: the in-buffer the adapter has
// always been given for scans of up to 32 bits.
constexpr int kScanInBytes = 6;
constexpr int kScanOutBytes = 4;

using ScanCall = int (*)(int, const unsigned char*, unsigned short, unsigned char*);

constexpr uint32_t ScanMask(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u; }

bool Scan(ScanCall call, const JtagTapRecord& record, uint32_t value, uint32_t* captured, int bits) {
    // Cleared first, so a failed scan is never read as stale data.
    if (captured != nullptr) *captured = 0;
    if (bits < 1 || bits > kJtagWordBits) return false;

    const uint32_t mask = ScanMask(bits);
    const uint32_t in = value & mask;
    unsigned char tdi[kScanInBytes] = {
        static_cast<unsigned char>(in), static_cast<unsigned char>(in >> 8),
        static_cast<unsigned char>(in >> 16), static_cast<unsigned char>(in >> 24), 0, 0,
    };
    unsigned char tdo[kScanOutBytes] = {0, 0, 0, 0};
    if (call(record.tapNumber, tdi, static_cast<unsigned short>(bits), tdo) != 0) return false;
    if (captured != nullptr) {
        const uint32_t out = static_cast<uint32_t>(tdo[0]) | static_cast<uint32_t>(tdo[1]) << 8 |
                             static_cast<uint32_t>(tdo[2]) << 16 | static_cast<uint32_t>(tdo[3]) << 24;
        *captured = out & mask;
    }
    return true;
}

}  // namespace

bool JtagScanIr(const JtagTapRecord& record, uint32_t value, uint32_t* captured, int bits) {
    return Scan(platform::scan_ir, record, value, captured, bits);
}

bool JtagScanDr(const JtagTapRecord& record, uint32_t value, uint32_t* captured, int bits) {
    return Scan(platform::scan_dr, record, value, captured, bits);
}
