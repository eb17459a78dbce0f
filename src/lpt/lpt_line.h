// Line level of the parallel-port MDIO adapter: one bit out or in with one
// clock pulse, in the wiring that lptCableType selects at every bit. Knows the
// cable and the port registers, nothing of frames.
#pragma once

#include <cstdint>

// Sends one bit (any non-zero value is 1) with one clock pulse.
void LptWriteBit(int32_t ioBase, int bit);

// Clocks one bit in: 0x80 when bit 7 of the sampled register is set, else 0.
uint8_t LptReadBit(int32_t ioBase);
