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
    int64_t counter = 0;           // current counter value; wraps past INT64_MAX as a real one does
    int64_t counterStep = 1;       // added on every CounterNow
    // When set, the counter follows a continuous time instead: a reading gives
    // the ticks of `picos` (picoseconds, so a reading may fall anywhere within
    // a tick) and then moves `picos` on by this much.
    int64_t picosPerRead = 0;
    int64_t picos = 0;
    int64_t lastReadPicos = 0;  // the moment the latest reading took its count
    // A reading takes its count at a moment anywhere within its call, up to
    // this far into it (at most picosPerRead, so readings never go back): a
    // counter read through a system call or across a bus.
    int64_t readJitterPicos = 0;
    uint64_t jitterState = 0x9E3779B97F4A7C15u;
    uint32_t ticks = 0;            // current millisecond tick count
    uint32_t tickStep = 1;         // added on every MillisecondTicks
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

// Lets `picos` of time go by outside any counter reading, as an emulated
// device's bus cycle does: the continuous time moves on by that much, a
// stepping counter by the whole ticks of it. Where the counter is the
// machine's own (the benchmarks), the call busy-waits that long instead.
void PassTime(int64_t picos);

// A bus cycle of `picos` in all, the emulated device's own work included:
// BusCycleStart when the cycle begins, BusCycleEnd(start, picos) when it is
// to be over. On the virtual clock the device's work takes no time, so the
// end passes all of it; on the machine's clock (the benchmarks) the end
// busy-waits until `picos` after the start, so what the emulator spends in
// between is part of the modelled cycle, not added to it.
int64_t BusCycleStart();
void BusCycleEnd(int64_t start, int64_t picos);

}  // namespace emu
