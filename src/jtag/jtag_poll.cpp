#include "jtag/jtag_poll.h"

#include "contract/interrupt.h"
#include "platform/counter.h"

JtagPollEnd JtagPoll(uint32_t limitMs, uint8_t (*status)(void* context), int (*rescan)(void* context),
                     void* context, int* scanResult) {
    const uint32_t start = platform::MillisecondTicks();
    for (;;) {
        const uint8_t bits = status(context);
        if ((bits & kJtagPollDone) != 0) return JtagPollEnd::Done;
        if ((bits & kJtagPollError) != 0) return JtagPollEnd::Error;
        const int result = rescan(context);
        if (result != 0) {
            *scanResult = result;
            return JtagPollEnd::ScanFailed;
        }
        if (platform::MillisecondTicks() - start > limitMs || InterruptRequested()) return JtagPollEnd::TimedOut;
    }
}
