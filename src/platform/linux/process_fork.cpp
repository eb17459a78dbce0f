/*
 * Hooks a callback into fork(), child side only.
 */
#include "platform/process_fork.h"

#include <pthread.h>

namespace platform {

// Registrations accumulate and run in the order made.
void RunInForkChild(void (*reset)()) { pthread_atfork(nullptr, nullptr, reset); }

}  // namespace platform
