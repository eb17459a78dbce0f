#include "lpt/mdio_frame.h"

#include "lpt/lpt_line.h"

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
void SendBits(int32_t ioBase, uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) LptWriteBit(ioBase, static_cast<int>((bits >> i) & 1u));
}

uint32_t Header(unsigned op, unsigned phyAddress, unsigned reg) {
    return (kStart << 12) | (op << 10) | ((phyAddress & kFieldMask) << 5) | (reg & kFieldMask);
}

}  // namespace

void MdioPreamble(int32_t ioBase) {
    for (int i = 0; i < kPreambleBits; ++i) LptWriteBit(ioBase, 1);
}

uint16_t MdioReadFrame(int32_t ioBase, unsigned phyAddress, unsigned reg) {
    MdioPreamble(ioBase);
    SendBits(ioBase, Header(kOpRead, phyAddress, reg), kHeaderBits);
    // The first turnaround bit releases the line; the PHY drives the second.
    LptWriteBit(ioBase, 1);
    uint16_t value = 0;
    for (int i = 0; i < kDataBits; ++i) {
        value = static_cast<uint16_t>(value << 1);
        if (LptReadBit(ioBase) != 0) value |= 1;
    }
    LptWriteBit(ioBase, 1);  // idle
    return value;
}

void MdioWriteFrame(int32_t ioBase, unsigned phyAddress, unsigned reg, uint16_t value) {
    MdioPreamble(ioBase);
    const uint32_t frame = (Header(kOpWrite, phyAddress, reg) << 18) | (kTurnaroundWrite << 16) | value;
    SendBits(ioBase, frame, kHeaderBits + 2 + kDataBits);
    LptWriteBit(ioBase, 1);  // idle
}
