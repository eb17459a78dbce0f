// TAP records and the single scans the bridge protocol is built from.
#pragma once

#include <cstdint>

// The back-end handle of a JTAG device.
struct JtagTapRecord {
    int32_t tapNumber;  // TAP index + 1 (1 to 4): every adapter call for the device names it
    int32_t portCount;  // 8 or 1, valid after a successful enumeration
};

constexpr int kJtagTapCount = 4;

// One record per TAP index, -1 until that TAP is first enumerated.
extern JtagTapRecord JtagTapTable[kJtagTapCount];

// The chip's instructions, all 11 bits long.
constexpr int kJtagIrBits = 11;
constexpr uint32_t JTAG_IR_IDCODE = 0x001;
constexpr uint32_t JTAG_IR_MDIO_COMMAND = 0x45F;  // next DR scan loads a BridgeCommandWord
constexpr uint32_t JTAG_IR_MDIO_READ = 0x446;     // DR scans capture a BridgeStatus with the read data
constexpr uint32_t JTAG_IR_MDIO_WRITE = 0x447;    // next DR scan loads the value to write

constexpr int kJtagWordBits = 32;

// One scan of 1 to 32 bits on the record's TAP, shifting `value` in. The
// adapter gets six bytes to shift in and four to shift out into; `captured`
// (may be null) is cleared before the scan and holds the bits shifted out,
// masked to the scan's length, only when the library reports success.
// True when the library returned 0.
bool JtagScanIr(const JtagTapRecord& record, uint32_t value, uint32_t* captured, int bits);
bool JtagScanDr(const JtagTapRecord& record, uint32_t value, uint32_t* captured, int bits);
