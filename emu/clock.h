// The virtual clock behind the platform's counter, ticks and sleep.
//
// The counter advances by a fixed step on every read, so a busy-wait ends
// after a known number of readings; the millisecond ticks advance with every
// reading of the tick count and with every sleep, so time-outs run at once.
#pragma once

#include <cstdint>

namespace emu {

struct VirtualClock {
    int64_t frequency = 10000000;  // ticks per second (10 MHz: 10 ticks per microsecond)
    int64_t counter = 0;           // current counter value
    int64_t counterStep = 1;       // added on every QueryPerformanceCounter
    uint32_t ticks = 0;            // current millisecond tick count
    uint32_t tickStep = 1;         // added on every GetTickCount
    uint64_t counterReads = 0;
    uint64_t tickReads = 0;
    uint64_t sleptMs = 0;
    uint64_t sleeps = 0;
    // The ticks follow the real monotonic clock instead (for tests of waits
    // that other threads and signals must see in real time).
    bool realTicks = false;
};

// The one clock of the test process.
VirtualClock& Clock();

}  // namespace emu
