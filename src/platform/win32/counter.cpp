// The Windows performance counter, tick count and sleep.
#include "platform/counter.h"

#include <windows.h>

namespace platform {

int64_t CounterFrequency() {
    LARGE_INTEGER frequency{};
    return ::QueryPerformanceFrequency(&frequency) ? frequency.QuadPart : 0;
}

int64_t CounterNow() {
    LARGE_INTEGER now{};
    ::QueryPerformanceCounter(&now);
    return now.QuadPart;
}

uint32_t MillisecondTicks() { return ::GetTickCount(); }

void Sleep(uint32_t ms) { ::Sleep(ms); }

}  // namespace platform
