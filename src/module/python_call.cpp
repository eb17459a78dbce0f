#include "module/python_call.h"

#include <frameobject.h>
#include <pythread.h>

#include "contract/interrupt.h"
#include "module/entry_points.h"
#include "platform/process_fork.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace pyglue {
namespace {

// How long a call runs, or waits for the module, between two looks at
// pending signals.
constexpr std::chrono::milliseconds kSignalCheckInterval{10};

unsigned long ThisThread() { return static_cast<unsigned long>(PyThread_get_thread_ident()); }

// The module lock and the count of the times it was taken, which tells a call
// that let it go for its signal handlers whether anyone else had it meanwhile.
struct ModuleLock {
    PyThread_type_lock lock = nullptr;
    uint64_t taken = 0;  // changed only by the holder
    // Given up and read again at every hand-over: the ordering the lock gives
    // anyway, said in a form ThreadSanitizer sees (Python 3's timed acquire
    // waits in sem_clockwait, which it doesn't).
    std::atomic<uint64_t> handovers{0};
};
ModuleLock* moduleLock = nullptr;

// Waits up to one check interval for the module lock, without the
// interpreter's lock. Python 2 has no timed acquire: it tries every
// millisecond.
bool TakeWithin(ModuleLock* m) {
#if PY_MAJOR_VERSION >= 3
    constexpr PY_TIMEOUT_T kMicroseconds =
        std::chrono::duration_cast<std::chrono::microseconds>(kSignalCheckInterval).count();
    return PyThread_acquire_lock_timed(m->lock, kMicroseconds, 0) == PY_LOCK_ACQUIRED;
#else
    for (auto waited = std::chrono::milliseconds(0); waited < kSignalCheckInterval; ++waited) {
        if (PyThread_acquire_lock(m->lock, NOWAIT_LOCK)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
#endif
}

// One call under way, on its own thread's stack.
struct Call {
    unsigned long owner = 0;
    PyThreadState* thread = nullptr;  // while the interpreter's lock is given up
    std::chrono::steady_clock::time_point lastCheck;
    uint64_t taken = 0;        // moduleLock->taken when this call last took the lock
    bool interrupted = false;  // a handler raised: its exception is set
    bool disturbed = false;    // another call had the module while the handlers ran
    bool stopping = false;     // the interrupt query has said yes to this run
    bool gateOpen = false;     // the module lock is let go for the handlers
};

// The call that holds the module lock, null when none does or the holder let
// it go for its handlers. Read by the interrupt query on the holder's thread.
Call* currentCall = nullptr;
std::atomic<unsigned long> lockOwner{0};
// The call whose signal handlers are running now; set and read with the
// interpreter's lock held, on the main thread (the only one that runs them).
Call* handlersOf = nullptr;
// Calls now under way outside the fast path, and those of this thread.
// Changed and read with the interpreter's lock held: while it is 0 no other
// call can be under way, and none can start until the holder gives the
// interpreter's lock up.
int callsUnderWay = 0;
thread_local int callsOfThisThread = 0;
// Set once the interpreter has finalised: the static objects of the module
// and its back ends are destroyed next, so no call may be inside them then.
std::atomic<bool> exiting{false};
// How long the exit waits for a call under way to stop: one that can't be
// interrupted (a driver request) may not.
constexpr int kExitWaitIntervals = 100;

void Hold(Call& call) {
    moduleLock->handovers.load(std::memory_order_acquire);
    call.taken = ++moduleLock->taken;
    call.lastCheck = std::chrono::steady_clock::now();
    lockOwner.store(call.owner);
    currentCall = &call;
}

void LetGo() {
    currentCall = nullptr;
    lockOwner.store(0);
    moduleLock->handovers.fetch_add(1, std::memory_order_release);
    PyThread_release_lock(moduleLock->lock);
}

// With the interpreter's lock: gives the module lock up before the first
// handler's code runs, once per round of handlers.
void OpenGate(Call& call) {
    if (call.gateOpen) return;
    call.gateOpen = true;
    LetGo();
}

// Without the interpreter's lock: takes the module lock back after the
// handlers ran.
void CloseGate(Call& call) {
    if (!call.gateOpen) return;
    PyThread_acquire_lock(moduleLock->lock, WAIT_LOCK);
    const uint64_t before = call.taken;
    Hold(call);
    call.disturbed = call.disturbed || call.taken != before + 1;
    call.gateOpen = false;
}

// Sees the first frame of a handler's Python code begin.
int GateHook(PyObject*, PyFrameObject*, int what, PyObject*) {
    if (what == PyTrace_CALL && handlersOf != nullptr) OpenGate(*handlersOf);
    return 0;
}

// Runs the pending handlers for `call`, with the interpreter's lock, with the
// module lock let go if any Python code runs. Any profile function of the
// script's is put back after.
void RunHandlers(Call& call) {
    PyThreadState* state = PyThreadState_Get();
    const Py_tracefunc savedFunction = state->c_profilefunc;
    PyObject* savedObject = state->c_profileobj;
    Py_XINCREF(savedObject);
    Call* outer = handlersOf;
    handlersOf = &call;
    PyEval_SetProfile(GateHook, nullptr);
    if (PyErr_CheckSignals() < 0) call.interrupted = true;
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    PyEval_SetProfile(savedFunction, savedObject);
    PyErr_Restore(type, value, traceback);
    Py_XDECREF(savedObject);
    handlersOf = outer;
}

// The back ends' interrupt query: runs on the calling thread inside the back
// end, without the interpreter's lock, at a point where the transport may be
// left. From its first yes it says yes until the call's run ends.
bool SignalPending() {
    Call* call = currentCall;
    if (call == nullptr || call->owner != ThisThread()) return false;
    if (call->stopping) return true;
    if (exiting.load()) return call->stopping = true;
    const auto now = std::chrono::steady_clock::now();
    if (now - call->lastCheck < kSignalCheckInterval) return false;
    call->lastCheck = now;
    PyEval_RestoreThread(call->thread);
    RunHandlers(*call);
    call->thread = PyEval_SaveThread();
    CloseGate(*call);
    call->stopping = call->interrupted || call->disturbed;
    return call->stopping;
}

// Waits for the module lock without the interpreter's lock, running the
// pending handlers every check interval. False, with the interpreter's lock
// given up and the handler's exception set, when one raised.
bool WaitForModule(Call& call) {
    call.thread = PyEval_SaveThread();
    while (!TakeWithin(moduleLock)) {
        PyEval_RestoreThread(call.thread);
        const bool raised = PyErr_CheckSignals() < 0;
        call.thread = PyEval_SaveThread();
        if (raised) return false;
    }
    Hold(call);
    return true;
}

// In the child of a fork only the forking thread runs: the lock another
// thread held is never given back, and no call of another thread goes on.
void ResetInForkChild() {
    moduleLock = new ModuleLock;
    moduleLock->lock = PyThread_allocate_lock();
    currentCall = nullptr;
    lockOwner.store(0);
    callsUnderWay = callsOfThisThread;
}

// The last of the interpreter's finalisation, before the static objects go:
// stops the call under way at its next look at signals and keeps the module
// from then on. A daemon thread inside a call ends there or blocks when it
// asks for the interpreter back, as Python ends or blocks every daemon thread.
void StopCallsAtExit() {
    exiting.store(true);
    for (int i = 0; i < kExitWaitIntervals && !TakeWithin(moduleLock); ++i) {
    }
}

}  // namespace

void InitCalls() {
    if (moduleLock != nullptr) return;
    moduleLock = new ModuleLock;
    moduleLock->lock = PyThread_allocate_lock();
    InstallInterruptQuery(SignalPending);
    platform::RunInForkChild(ResetInForkChild);
    Py_AtExit(StopCallsAtExit);
}

bool RunUnlocked(void (*run)(void*), void* op, const long* handle) {
    // With no call under way the table can't be changing, and a call that
    // can't wait is answered at once: giving the interpreter's lock up and
    // taking it back would cost more than the simulated board's answer.
    if (callsUnderWay == 0 && handle != nullptr && !ModuleCallMayWait(*handle)) {
        run(op);
        return true;
    }
    if (moduleLock == nullptr || moduleLock->lock == nullptr) {
        PyErr_NoMemory();
        return false;
    }
    // A handler calling from C code (no Python frame began) while its call
    // holds the module: the module is let go for it all the same.
    if (lockOwner.load() == ThisThread() && handlersOf != nullptr && handlersOf->owner == ThisThread())
        OpenGate(*handlersOf);
    if (lockOwner.load() == ThisThread()) {
        // Python code that runs while this thread holds the module and is no
        // handler of its call; waiting would be waiting for itself.
        PyErr_SetString(PyExc_RuntimeError, "QXPrimitives called during one of its own calls");
        return false;
    }

    Call call;
    call.owner = ThisThread();
    ++callsUnderWay;
    ++callsOfThisThread;
    const bool held = WaitForModule(call);
    if (held && !exiting.load()) {
        for (;;) {
            run(op);
            if (call.interrupted || !call.disturbed) break;
            call.disturbed = call.stopping = false;
        }
    }
    if (held) LetGo();
    PyEval_RestoreThread(call.thread);
    --callsOfThisThread;
    --callsUnderWay;
    return held && !call.interrupted;
}

}  // namespace pyglue
