// The emulated port counts delays from the virtual clock's record of counter
// readings. Here the counter is the real one, so the record stays untouched
// and the port's trace counts no delays; the frames themselves are unchanged.
// A modelled port-access time is spent for real, so it meets the real
// counter the pacing reads.
#include "emu/clock.h"

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace emu {

VirtualClock& Clock() {
    static VirtualClock clock;
    return clock;
}

namespace {

int64_t NowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

#if defined(__x86_64__) || defined(__i386__)
// A modelled cycle is timed on the processor's time-stamp counter where
// there is one: a reading of it costs a third of a clock reading here, and
// every reading at the cycle's two ends lies outside the modelled time. Its
// rate is measured once against the monotonic clock.
double TscPerPicosecond() {
    static const double rate = [] {
        const int64_t startNs = NowNanoseconds();
        const uint64_t startTsc = __rdtsc();
        int64_t ns = startNs;
        while (ns - startNs < 20000000) ns = NowNanoseconds();
        return static_cast<double>(__rdtsc() - startTsc) / (static_cast<double>(ns - startNs) * 1000.0);
    }();
    return rate;
}

int64_t CycleNow() { return static_cast<int64_t>(__rdtsc()); }
int64_t CycleTicks(int64_t picos) { return static_cast<int64_t>(static_cast<double>(picos) * TscPerPicosecond()); }
#else
int64_t CycleNow() { return NowNanoseconds(); }
int64_t CycleTicks(int64_t picos) { return picos / 1000; }
#endif

}  // namespace

int64_t BusCycleStart() { return CycleNow(); }

void BusCycleEnd(int64_t start, int64_t picos) {
    if (picos <= 0) return;
    const int64_t end = start + CycleTicks(picos);
    while (CycleNow() < end) {
    }
}

void PassTime(int64_t picos) {
    if (picos > 0) BusCycleEnd(BusCycleStart(), picos);
}

}  // namespace emu
