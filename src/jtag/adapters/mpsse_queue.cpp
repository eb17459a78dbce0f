#include "jtag/adapters/mpsse_queue.h"

#include <cstring>

namespace mpsse {
namespace {

// The longest run of whole bytes put in one shifting command: long raw scans
// go out in pieces small enough to check against the read buffer.
constexpr unsigned kPieceBytes = 512;
// TMS paths from Run-Test/Idle, first bit in bit 0; the length byte is the
// clock count less one. To Shift-IR: 1 1 0 0; to Shift-DR: 1 0 0; from
// Shift-xR with the last bit: 1 (Exit1) 1 (Update) 0 (Run-Test/Idle).
constexpr uint8_t kToShiftIr = 0x03, kToShiftIrClocks = 4;
constexpr uint8_t kToShiftDr = 0x01, kToShiftDrClocks = 3;
constexpr uint8_t kLastBitToIdle = 0x03, kLastBitToIdleClocks = 3;
constexpr uint8_t kResetToIdle = 0x1F, kResetToIdleClocks = 6;
constexpr uint8_t kTmsTdiBit = 1u << 7;

bool Bit(const uint8_t* bytes, unsigned i) { return (bytes[i / 8] >> (i % 8) & 1) != 0; }

void PutBit(uint8_t* bytes, unsigned i, bool value) {
    if (value) bytes[i / 8] = static_cast<uint8_t>(bytes[i / 8] | 1u << (i % 8));
}

}  // namespace

uint16_t ClockDivisor(int baseKHz, int kHz) {
    // The smallest d with base / ((1 + d) * 2) <= kHz.
    const long twice = 2L * kHz;
    const long d = (baseKHz + twice - 1) / twice - 1;
    if (d < 0) return 0;
    return d > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(d);
}

void Queue::TapReset() { Add({kTmsOut, kResetToIdleClocks - 1, kResetToIdle}); }

void Queue::Expect(uint8_t* tdo, unsigned bitOffset, unsigned count, Kind kind, unsigned bytes) {
    reads_.push_back(Read{tdo, bitOffset, count, kind});
    answer_ += bytes;
}

int Queue::Scan(bool ir, const uint8_t* tdi, unsigned bits, uint8_t* tdo, Send send, void* context) {
    const bool read = tdo != nullptr;
    if (read) std::memset(tdo, 0, (bits + 7) / 8);
    if (ir) {
        Add({kTmsOut, kToShiftIrClocks - 1, kToShiftIr});
    } else {
        Add({kTmsOut, kToShiftDrClocks - 1, kToShiftDr});
    }
    // All but the last bit in Shift-xR: whole bytes, then the odd bits.
    const unsigned body = bits - 1;
    for (unsigned done = 0; done < body / 8 * 8;) {
        const unsigned left = body / 8 - done / 8;
        const unsigned most = kPieceBytes < limit_ ? kPieceBytes : limit_;
        const unsigned piece = left < most ? left : most;
        if (read && answer_ + piece > limit_) {
            const int result = send(context);
            if (result != 0) return result;
        }
        const unsigned length = piece - 1;
        Add({read ? kBytesOutIn : kBytesOut, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)});
        out_.insert(out_.end(), tdi + done / 8, tdi + done / 8 + piece);
        if (read) Expect(tdo, done, piece, Kind::Bytes, piece);
        done += piece * 8;
    }
    // The odd bits and the last one answer two bytes at most.
    if (read && answer_ + 2 > limit_) {
        const int result = send(context);
        if (result != 0) return result;
    }
    const unsigned odd = body % 8;
    if (odd != 0) {
        Add({read ? kBitsOutIn : kBitsOut, static_cast<uint8_t>(odd - 1), tdi[body / 8]});
        if (read) Expect(tdo, body - odd, odd, Kind::Bits, 1);
    }
    const uint8_t last = Bit(tdi, bits - 1) ? kTmsTdiBit : 0;
    Add({read ? kTmsOutIn : kTmsOut, kLastBitToIdleClocks - 1, static_cast<uint8_t>(last | kLastBitToIdle)});
    if (read) Expect(tdo, bits - 1, 1, Kind::TmsBit, 1);
    return 0;
}

const std::vector<uint8_t>& Queue::Bytes() {
    if (answer_ > 0 && (out_.empty() || out_.back() != kSendImmediate)) out_.push_back(kSendImmediate);
    return out_;
}

void Queue::Unpack(const uint8_t* answer) const {
    for (const Read& r : reads_) {
        switch (r.kind) {
            case Kind::Bytes:
                std::memcpy(r.tdo + r.bitOffset / 8, answer, r.count);
                answer += r.count;
                break;
            case Kind::Bits: {
                // A bit read shifts in at bit 7: n bits end in the top n.
                const uint8_t b = static_cast<uint8_t>(*answer++ >> (8 - r.count));
                for (unsigned i = 0; i < r.count; ++i) PutBit(r.tdo, r.bitOffset + i, (b >> i & 1) != 0);
                break;
            }
            case Kind::TmsBit:
                // Three TMS clocks sampled: the first, the last data bit, at bit 5.
                PutBit(r.tdo, r.bitOffset, (*answer++ >> (8 - kLastBitToIdleClocks) & 1) != 0);
                break;
        }
    }
}

void Queue::Clear() {
    out_.clear();
    reads_.clear();
    answer_ = 0;
}

}  // namespace mpsse
