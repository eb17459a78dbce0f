// TAP records and the single scans the bridge protocol is built from.
#pragma once

#include "jtag/jtag_adapter.h"

#include <cstdint>

// The back-end handle of a JTAG device.
struct JtagTapRecord {
    int32_t tapNumber;  // TAP index + 1 (1 to 4): every adapter call for the device names it
    int32_t portCount;  // 8 or 1, valid after a successful enumeration
    // The adapter the TAP was found on; null: the vendor library.
    const JtagAdapterOps* adapter = nullptr;
    const JtagAdapterOps& Adapter() const { return adapter != nullptr ? *adapter : kSflAdapter; }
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

// Scans of up to 32 bits on one TAP, run together: an adapter that queues
// sends them in one transfer at Run. Each scan shifts `value` in; `captured`
// (may be null) is cleared when the scan is added and holds the bits shifted
// out, masked to the scan's length, once Run has seen the scan succeed. Ir
// and Dr are false when the adapter refused the scan at once (the vendor
// library runs each scan there), Run when the adapter failed to run its
// queue; the captures of failed scans stay 0.
class JtagBatch {
public:
    explicit JtagBatch(const JtagTapRecord& record) : record_(record) {}
    // A batch left before Run is run here: a queue never outlives the
    // buffers its scans write into.
    ~JtagBatch() {
        if (count_ > 0) Run();
    }
    JtagBatch(const JtagBatch&) = delete;
    JtagBatch& operator=(const JtagBatch&) = delete;
    bool Ir(uint32_t value, uint32_t* captured, int bits) { return Add(true, value, captured, bits); }
    bool Dr(uint32_t value, uint32_t* captured, int bits) { return Add(false, value, captured, bits); }
    bool Run();

private:
    // The most a register access queues before it looks at a status.
    static constexpr int kMaxScans = 4;
    struct Pending {
        uint8_t tdo[4];
        uint32_t* captured;
        uint32_t mask;
        bool ok;
    };
    bool Add(bool ir, uint32_t value, uint32_t* captured, int bits);
    const JtagTapRecord& record_;
    Pending pending_[kMaxScans] = {};
    int count_ = 0;
};

// One scan of 1 to 32 bits on the record's TAP, run at once: a batch of one.
// The adapter gets six bytes to shift in and four to shift out into.
// True when the adapter ran it.
bool JtagScanIr(const JtagTapRecord& record, uint32_t value, uint32_t* captured, int bits);
bool JtagScanDr(const JtagTapRecord& record, uint32_t value, uint32_t* captured, int bits);
