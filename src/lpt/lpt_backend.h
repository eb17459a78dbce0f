// The parallel-port back end: discovery and timing, and the operations of
// InterfaceType 1.
#pragma once

#include "contract/backend.h"

#include <cstddef>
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

// Access times known to a fraction of a tick are counted in these.
constexpr int64_t kLptSubTicks = 1024;

// The delay in deadline form: busy-waits until at least one microsecond has
// gone by since `changedAt` (a time on LptChangeTime's counter), with the
// same one-tick margin as LptDelay, less `credit` (in 1/kLptSubTicks of a
// tick): time the accesses on either side of the wait are known to take
// beyond the two readings. `latest` is the latest reading already taken
// (kLptNoTime for none): when it shows the time up, the wait is over
// without another; otherwise it ends after a single reading when the time
// is up by then. kLptNoTime for `changedAt` waits a whole LptDelay. Counts
// run on the unsigned difference, so a counter that wraps waits as long as
// any. Returns the reading that ended the wait.
int64_t LptDelaySince(int64_t changedAt, int64_t latest = kLptNoTime, int64_t credit = 0);

// True when `credit` (1/kLptSubTicks of a tick) is a microsecond or more of
// the counter: accesses known to take that long need no reading between them.
bool LptCoversMicrosecond(int64_t credit);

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

// Why ports are missing or can't be used, and which way each port is
// reached, one note per reason, for a tool to show: a device passed over
// for want of permission, a port another driver or program holds, no
// parallel port at all, direct port I/O refused and why, the path a port
// takes. What discovery and the one grant of port access found stays for
// the process; what a run met (a refused claim) lasts until the next run.
struct LptAccessNote {
    int lpt;           // the port the note is about (1 to 16), 0 for none in particular
    char subject[32];  // "/dev/parport0", "LPT1"
    char text[192];
};
size_t LptAccessNoteCount();
// Null past the end; valid until the next configuration run.
const LptAccessNote* LptAccessNoteAt(size_t i);

int LptEnumerate(int lpt, unsigned index, BackendHandle* handle, int* interfaceType, int* interfaceAddress,
                 int* portCount);
int LptReadMem(BackendHandle handle, int port, int address, int length, uint8_t* buffer);
int LptWriteMem(BackendHandle handle, int port, int address, int length, const uint8_t* buffer);
int LptReadReg(BackendHandle handle, int port, int reg, uint16_t* value);
int LptWriteReg(BackendHandle handle, int port, int reg, uint16_t value);
