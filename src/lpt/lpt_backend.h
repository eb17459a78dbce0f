// The parallel-port back end: discovery and timing, and the operations of
// InterfaceType 1.
#pragma once

#include "contract/backend.h"

#include <cstdint>

// Discovers the ports and calibrates the delay on its first call; returns the
// port map (bit n-1 set when LPTn is present, n = 1 to 16) on every call.
uint32_t LptInit();

// Busy-waits at least one microsecond on the high-resolution counter.
void LptDelay();

// What dates a line change: the counter reading taken right after the port
// access that made it, or kLptNoTime when the counter reports no frequency
// (nothing can be paced, and every delay is a plain LptDelay).
constexpr int64_t kLptNoTime = INT64_MIN;
int64_t LptChangeTime();

// The delay in deadline form: busy-waits until at least one microsecond has
// gone by since `changedAt` (from LptChangeTime), with the same one-tick
// margin as LptDelay; after a single counter reading when it already has.
// kLptNoTime waits a whole LptDelay.
void LptDelaySince(int64_t changedAt);

// The adapter wiring for every port from now on (the configuration run's
// cable type): 2 and 3 name theirs, any other value is the default wiring.
void LptSelectCable(int cableType);

// Withdraws direct port access if a parallel-port use enabled it (the
// library's unload hook).
void LptReleasePortAccess();

int LptEnumerate(int lpt, unsigned index, BackendHandle* handle, int* interfaceType, int* interfaceAddress,
                 int* portCount);
int LptReadMem(BackendHandle handle, int port, int address, int length, uint8_t* buffer);
int LptWriteMem(BackendHandle handle, int port, int address, int length, const uint8_t* buffer);
int LptReadReg(BackendHandle handle, int port, int reg, uint16_t* value);
int LptWriteReg(BackendHandle handle, int port, int reg, uint16_t value);
