// PHY internal memory through the window of vendor registers 22 (mode, bits
// 1..0 = 01 opens the window), 30 (address) and 29 (one data byte per access,
// the PHY advancing the address after each), over any transport's register
// operations. A transfer of n bytes takes n + 4 register operations; a
// negative length moves no byte (taken without sign it would run four
// thousand million transfers past the caller's buffer).
#pragma once

#include "contract/backend.h"

#include <cstdint>

using RegReadOp = int (*)(BackendHandle handle, int port, int reg, uint16_t* value);
using RegWriteOp = int (*)(BackendHandle handle, int port, int reg, uint16_t value);

// Reads length bytes from `address` (low 16 bits used) into buffer. The port's
// BroadcastFlag is removed for every access. Returns 0, or 1 when a register
// operation failed: a failed read of register 22 stops at once; a failed write
// of register 22 or 30 goes on with the remaining steps; a failed access to
// register 29 ends the transfer at once, leaving the bytes from that one on
// untouched and register 22 in window mode (a transport that could not carry
// one byte is asked for nothing more). Otherwise register 22 is restored. An
// interrupt (contract/interrupt.h) ends the transfer before the next byte as a
// failed byte does.
int MemWindowRead(RegReadOp read, RegWriteOp write, BackendHandle handle, int port, int address, int length,
                  uint8_t* buffer);

// Writes length bytes from buffer to `address`. The port is used as given, so a
// BroadcastFlag sends the window mode, address, data and restoring write to
// every port a broadcast reaches; register 22 is read from the addressed port.
// Failures are reported as by MemWindowRead.
int MemWindowWrite(RegReadOp read, RegWriteOp write, BackendHandle handle, int port, int address, int length,
                   const uint8_t* buffer);
