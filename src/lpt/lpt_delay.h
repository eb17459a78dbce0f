// The one-microsecond busy-wait that paces the adapter's line changes: a
// wait on the high-resolution counter, calibrated once, that only reads the
// counter, adds and compares.
#pragma once

#include <cstdint>

// Reads the counter's frequency and works out the ticks of one delay.
// Discovery calls it once per process, before any line change.
void LptCalibrateDelay();

// Counter ticks one delay waits for: a microsecond's worth rounded up, plus
// one for the start tick's unknown phase; 0 until calibrated, and 0 for a
// counter that reports no frequency (every delay then ends after two counter
// readings).
extern uint32_t ticksPerMicrosecond;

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

// Ticks from one counter reading to a later one, on the unsigned difference:
// a counter that wraps in between (or starts negative) still measures what
// passed.
int64_t LptTicksBetween(int64_t from, int64_t to);

// True when `credit` (1/kLptSubTicks of a tick) is a microsecond or more of
// the counter: accesses known to take that long need no reading between them.
bool LptCoversMicrosecond(int64_t credit);
