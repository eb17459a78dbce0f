// The parallel-port back end as the module sees it: the port map, what a
// configuration run and the unload ask of it, and the operations of
// InterfaceType 1. Why ports are missing or unusable: lpt/lpt_notes.h.
#pragma once

#include "contract/backend.h"

#include <cstdint>

// Discovers the ports and calibrates the delay on its first call; returns the
// port map (bit n-1 set when LPTn is present, n = 1 to 16) on every call.
uint32_t LptInit();

// The adapter wiring for every port from now on (the configuration run's
// cable type): 2 and 3 name theirs, any other value is the default wiring.
void LptSelectCable(int cableType);

// The ports the configuration run enables (bit n-1 for LPTn; 0 for a run
// that uses no parallel port): a port an earlier run claimed from the
// kernel and this one leaves out is released for other programs. Ports are
// claimed as the run enumerates them.
void LptUsePorts(uint32_t portMask);

// Releases every claimed kernel port and withdraws direct port access if a
// parallel-port use enabled it (the library's unload hook).
void LptReleasePortAccess();

int LptEnumerate(int lpt, unsigned index, BackendHandle* handle, int* interfaceType, int* interfaceAddress,
                 int* portCount);
int LptReadMem(BackendHandle handle, int port, int address, int length, uint8_t* buffer);
int LptWriteMem(BackendHandle handle, int port, int address, int length, const uint8_t* buffer);
int LptReadReg(BackendHandle handle, int port, int reg, uint16_t* value);
int LptWriteReg(BackendHandle handle, int port, int reg, uint16_t value);
