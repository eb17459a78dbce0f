// How the Python glue runs one back-end call: one call of the module at a
// time, the interpreter's lock released while a call can wait, pending signal
// handlers run about every 10 ms of a wait.
//
// The handlers run only where the module is free: a thread waiting for the
// module lock runs them as it waits; a call under way runs them between two
// steps of its transport, having first let the module lock go, so that a
// handler may call the module or join a thread that does. A handler that
// raises ends the call with its exception. When another call used the module
// while the handlers ran, the interrupted call starts over (as Python retries
// a system call that a signal interrupted); otherwise it goes on.
//
// In the child of a fork the module starts free: the lock afresh, no call
// under way but those of the forking thread itself.
#pragma once

#include <Python.h>

#include <type_traits>

namespace pyglue {

// Sets up the module lock, the back ends' interrupt query and the reset in a
// fork's child. Called by the module's init function; once is enough.
void InitCalls();

// Runs `op` under the module lock. With `handle` null the call may always
// wait; otherwise it runs at once, keeping the interpreter's lock, when no
// other call is under way and ModuleCallMayWait(*handle) says it can't wait.
// False, with an exception set, when a signal handler raised (the call may
// have run in part) or the module lock couldn't be had.
template <typename Op>
bool Unlocked(Op&& op, const long* handle = nullptr);

// The type-erased form behind Unlocked.
bool RunUnlocked(void (*run)(void*), void* op, const long* handle);

template <typename Op>
bool Unlocked(Op&& op, const long* handle) {
    using Plain = std::remove_reference_t<Op>;
    return RunUnlocked([](void* o) { (*static_cast<Plain*>(o))(); }, &op, handle);
}

}  // namespace pyglue
