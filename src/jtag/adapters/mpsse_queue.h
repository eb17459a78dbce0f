// The MPSSE command stream of JTAG scans, as FTDI's command processor
// description gives the opcodes: built in a queue, sent in one write, and its
// answer bytes unpacked into the scans' tdo buffers.
//
// Pins (ADBUS): 0 TCK, 1 TDI, 2 TDO, 3 TMS. Data is clocked out on the
// falling edge of TCK and sampled on the rising edge, LSB first, as the TAP
// samples TDI and TMS on the rising edge and drives TDO on the falling one.
// Every scan starts and ends in Run-Test/Idle.
#pragma once

#include <cstdint>
#include <vector>

namespace mpsse {

// Opcodes (command processor for MPSSE): a data-shifting opcode's bits are
// 0 -ve edge write, 1 bit mode, 2 -ve edge read, 3 LSB first, 4 write TDI,
// 5 read TDO, 6 write TMS.
constexpr uint8_t kBytesOutIn = 0x39;   // LSB first, out on -ve, in on +ve
constexpr uint8_t kBytesOut = 0x19;
constexpr uint8_t kBitsOutIn = 0x3B;
constexpr uint8_t kBitsOut = 0x1B;
constexpr uint8_t kTmsOut = 0x4B;       // TMS bits 6..0, TDI held at byte bit 7
constexpr uint8_t kTmsOutIn = 0x6B;
constexpr uint8_t kSetLowPins = 0x80;   // value, direction of ADBUS7..0
constexpr uint8_t kLoopbackOff = 0x85;
constexpr uint8_t kClockDivisor = 0x86; // low, high: TCK = base / ((1 + divisor) * 2)
constexpr uint8_t kSendImmediate = 0x87;
constexpr uint8_t kDivideBy5Off = 0x8A; // high-speed chips: 60 MHz base
constexpr uint8_t kThreePhaseOff = 0x8D;
constexpr uint8_t kAdaptiveOff = 0x97;
constexpr uint8_t kBadCommand = 0xFA;   // the engine's answer to an opcode it doesn't know, then the opcode
constexpr uint8_t kBogusOpcode = 0xAA;  // never a command: its echo syncs the answer stream

constexpr uint8_t kPinTck = 1u << 0, kPinTdi = 1u << 1, kPinTdo = 1u << 2, kPinTms = 1u << 3;
// TCK low (the idle level for falling-edge output), TDI low, TMS high (a stray
// clock keeps the TAP heading for Test-Logic-Reset); TDO the only input.
constexpr uint8_t kIdlePins = kPinTms;
constexpr uint8_t kOutputPins = kPinTck | kPinTdi | kPinTms;

// The divisor giving the fastest clock not above `kHz` from a base clock of
// `baseKHz` (TCK = base / ((1 + d) * 2)); the slowest the chip has (0xFFFF)
// when even that is above it. `kHz` > 0.
uint16_t ClockDivisor(int baseKHz, int kHz);

class Queue {
public:
    void Add(uint8_t byte) { out_.push_back(byte); }
    void Add(std::initializer_list<uint8_t> bytes) { out_.insert(out_.end(), bytes); }
    // Five TMS ones reach Test-Logic-Reset from any state, a zero then Run-Test/Idle.
    void TapReset();
    // One scan from Run-Test/Idle through Shift-IR or Shift-DR back to
    // Run-Test/Idle, the last bit clocked with TMS high; `tdo` (may be null)
    // gets the bits shifted out when Unpack runs (its (bits + 7) / 8 bytes
    // are cleared here). `bits` >= 1. A long scan is cut into pieces, and
    // before a piece whose answer would overflow the chip's read buffer the
    // queue so far is sent with `send` (0 on success; its failure ends the
    // scan and is returned). The TAP waits in Shift-xR meanwhile.
    using Send = int (*)(void* context);
    int Scan(bool ir, const uint8_t* tdi, unsigned bits, uint8_t* tdo, Send send, void* context);

    // The bytes to write (with send-immediate when there is an answer to
    // collect) and the count of answer bytes they produce.
    const std::vector<uint8_t>& Bytes();
    unsigned AnswerBytes() const { return answer_; }
    bool Empty() const { return out_.empty(); }
    // Writes the answer into the scans' tdo buffers. `answer` holds
    // AnswerBytes() bytes.
    void Unpack(const uint8_t* answer) const;
    void Clear();

    // Most answer bytes one write may produce: past the chip's read buffer
    // the engine stalls until the host reads, while the host is still
    // writing. Set from the chip's buffer at the open.
    void SetAnswerLimit(unsigned bytes) { limit_ = bytes; }

private:
    enum class Kind : uint8_t { Bytes, Bits, TmsBit };
    struct Read {
        uint8_t* tdo;
        unsigned bitOffset;  // in tdo
        unsigned count;      // bytes for Kind::Bytes, bits otherwise
        Kind kind;
    };
    void Expect(uint8_t* tdo, unsigned bitOffset, unsigned count, Kind kind, unsigned bytes);
    std::vector<uint8_t> out_;
    std::vector<Read> reads_;
    unsigned answer_ = 0;
    unsigned limit_ = 256;
};

}  // namespace mpsse
