// The child side of a process fork. A library whose state is tied to its
// threads (a lock some other thread held when the process forked) resets it
// in the child, where only the forking thread goes on.
#pragma once

namespace platform {

// Has `reset` run in the child of every later fork of the process, on the
// forking thread, before fork returns there. `reset` may allocate memory but
// must take no lock another thread may have held. On a system without fork it
// is never called.
void RunInForkChild(void (*reset)());

}  // namespace platform
