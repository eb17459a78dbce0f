// The emulated port counts delays from the virtual clock's record of counter
// readings. Here the counter is the real one, so the record stays untouched
// and the port's trace counts no delays; the frames themselves are unchanged.
#include "emu/clock.h"

namespace emu {

VirtualClock& Clock() {
    static VirtualClock clock;
    return clock;
}

}  // namespace emu
