// High-resolution counter, millisecond ticks and sleep.
//
// The parallel-port back end paces its line changes with a busy-wait on the
// counter; the JTAG bridge bounds its polls with the tick count; the board
// library sleeps while a board restarts. The test build supplies a virtual
// clock behind the same calls, so waits end at once and can be counted.
#pragma once

#include <cstdint>

namespace platform {

// Ticks per second of a monotonic 64-bit counter. Never fails; a counter that
// can't be read reports 0.
int64_t CounterFrequency();

// The counter's current value in ticks. Monotonic, never decreasing.
int64_t CounterNow();

// Milliseconds since some fixed point; wraps modulo 2^32 like the Windows call,
// so intervals are measured as the unsigned difference of two readings.
uint32_t MillisecondTicks();

// Gives up the processor for at least ms milliseconds.
void Sleep(uint32_t ms);

}  // namespace platform
