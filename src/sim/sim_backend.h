// The simulation back end's operations, in the shapes of BackendOps.
#pragma once

#include "contract/backend.h"

#include <cstdint>

int SimEnumerate(int first, unsigned index, BackendHandle* handle, int* interfaceType, int* interfaceAddress,
                 int* portCount);
int SimReadMem(BackendHandle handle, int port, int address, int length, uint8_t* buffer);
int SimWriteMem(BackendHandle handle, int port, int address, int length, const uint8_t* buffer);
int SimReadReg(BackendHandle handle, int port, int reg, uint16_t* value);
int SimWriteReg(BackendHandle handle, int port, int reg, uint16_t value);
