// The emulated port counts delays from the virtual clock's record of counter
// readings. Here the counter is the real one, so the record stays untouched
// and the port's trace counts no delays; the frames themselves are unchanged.
// A modelled port-access time is spent for real, so it meets the real
// counter the pacing reads.
#include "emu/clock.h"

#include <chrono>

namespace emu {

VirtualClock& Clock() {
    static VirtualClock clock;
    return clock;
}

void PassTime(int64_t picos) {
    if (picos <= 0) return;
    const auto end = std::chrono::steady_clock::now() + std::chrono::nanoseconds(picos / 1000);
    while (std::chrono::steady_clock::now() < end) {
    }
}

}  // namespace emu
