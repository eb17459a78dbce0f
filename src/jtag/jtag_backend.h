// The USB JTAG back end: the operations of InterfaceType 3 and the raw scans.
#pragma once

#include "contract/backend.h"

#include <cstdint>

int JtagEnumerate(int tapIndex, unsigned index, BackendHandle* handle, int* interfaceType, int* interfaceAddress,
                  int* portCount);
int JtagReadMem(BackendHandle handle, int port, int address, int length, uint8_t* buffer);
int JtagWriteMem(BackendHandle handle, int port, int address, int length, const uint8_t* buffer);
int JtagReadReg(BackendHandle handle, int port, int reg, uint16_t* value);
int JtagWriteReg(BackendHandle handle, int port, int reg, uint16_t value);

// Raw operations on the TAP of a device this back end enumerated. They return
// kJtagNotJtag at once unless `handle` is one of its TAP records,
// kJtagRawRefused before any library call for a bit count that
// needs more bytes than tdi or tdo holds or doesn't fit 16 bits (and, for
// JtagRawDr, a negative time limit or a poll with no tdo byte to look at),
// else the adapter library's result; a JtagRawDr poll that sees the error bit
// or runs out of time gives 1.
constexpr int kJtagNotJtag = -1;
constexpr int kJtagRawRefused = -2;
// The bit count of a scan reaches the adapter as a 16-bit unsigned value.
constexpr int kJtagMaxRawBits = 0xFFFF;
int JtagRawReset(BackendHandle handle);
int JtagRawIr(BackendHandle handle, const uint8_t* tdi, int tdiLength, int bits, uint8_t* tdo, int tdoLength);
int JtagRawDr(BackendHandle handle, const uint8_t* tdi, int tdiLength, int bits, uint8_t* tdo, int tdoLength,
              int timeoutMs);
