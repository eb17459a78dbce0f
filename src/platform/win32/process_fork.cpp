#include "platform/process_fork.h"

namespace platform {

// Windows has no fork: a process starts afresh.
void RunInForkChild(void (*)()) {}

}  // namespace platform
