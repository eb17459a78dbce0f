// Frame level: IEEE 802.3 clause 22 management frames over the line code.
// Knows frames, nothing of ports: the line object is handed down as it is.
#pragma once

#include "lpt/lpt_line.h"

#include <cstdint>

// 33 one bits (33, not 32: one to spare for a PHY that missed the first).
void MdioPreamble(LptLine& line);

// A read frame, 65 clock pulses: preamble, start 01, opcode 10, address,
// register, the first turnaround bit as a 1, 16 bits in, one idle 1.
// Address and register keep their low 5 bits, so a wider value can't spill
// into the neighbouring fields.
uint16_t MdioReadFrame(LptLine& line, unsigned phyAddress, unsigned reg);

// A write frame, 66 clock pulses: preamble, start 01, opcode 01, address,
// register, turnaround 10, the 16-bit value, one idle 1.
void MdioWriteFrame(LptLine& line, unsigned phyAddress, unsigned reg, uint16_t value);
