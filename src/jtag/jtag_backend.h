// The USB JTAG back end: the operations of InterfaceType 3 and the raw scans.
#pragma once

#include "module/backend.h"

#include <cstdint>

struct DeviceEntry;

int JtagEnumerate(int tapIndex, unsigned index, BackendHandle* handle, int* interfaceType, int* interfaceAddress,
                  int* portCount);
int JtagReadMem(BackendHandle handle, int port, int address, int length, uint8_t* buffer);
int JtagWriteMem(BackendHandle handle, int port, int address, int length, const uint8_t* buffer);
int JtagReadReg(BackendHandle handle, int port, int reg, uint16_t* value);
int JtagWriteReg(BackendHandle handle, int port, int reg, uint16_t value);

// Raw operations on a device-table row: -1 at once unless the row is a JTAG
// device, else the adapter library's result.
int JtagRawReset(const DeviceEntry* entry);
int JtagRawIr(const DeviceEntry* entry, const uint8_t* tdi, int tdiLength, int bits, uint8_t* tdo, int tdoLength);
int JtagRawDr(const DeviceEntry* entry, const uint8_t* tdi, int tdiLength, int bits, uint8_t* tdo, int tdoLength,
              int timeoutMs);
