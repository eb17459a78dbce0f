#include "lpt/mdio_frame.h"

namespace {

constexpr int kPreambleBits = 33;
constexpr unsigned kFieldMask = 0x1F;  // 5-bit address and register fields
constexpr unsigned kStart = 0b01;
constexpr unsigned kOpRead = 0b10;
constexpr unsigned kOpWrite = 0b01;
constexpr unsigned kTurnaroundWrite = 0b10;
constexpr int kHeaderBits = 14;  // start, opcode, address, register
constexpr int kDataBits = 16;

// Most significant of `count` bits first.
void SendBits(LptLine& line, uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) LptWriteBit(line, static_cast<int>((bits >> i) & 1u));
}

uint32_t Header(unsigned op, unsigned phyAddress, unsigned reg) {
    return (kStart << 12) | (op << 10) | ((phyAddress & kFieldMask) << 5) | (reg & kFieldMask);
}

}  // namespace

void MdioPreamble(LptLine& line) {
    for (int i = 0; i < kPreambleBits; ++i) LptWriteBit(line, 1);
}

uint16_t MdioReadFrame(LptLine& line, unsigned phyAddress, unsigned reg) {
    MdioPreamble(line);
    SendBits(line, Header(kOpRead, phyAddress, reg), kHeaderBits);
    // The first turnaround bit releases the line; the PHY drives the second.
    LptWriteBit(line, 1);
    uint16_t value = 0;
    for (int i = 0; i < kDataBits; ++i) {
        value = static_cast<uint16_t>(value << 1);
        if (LptReadBit(line) != 0) value |= 1;
    }
    LptWriteBit(line, 1);  // idle
    return value;
}

void MdioWriteFrame(LptLine& line, unsigned phyAddress, unsigned reg, uint16_t value) {
    MdioPreamble(line);
    const uint32_t frame = (Header(kOpWrite, phyAddress, reg) << 18) | (kTurnaroundWrite << 16) | value;
    SendBits(line, frame, kHeaderBits + 2 + kDataBits);
    LptWriteBit(line, 1);  // idle
}
