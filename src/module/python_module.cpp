// QXPrimitives: the Python glue. Every function parses its tuple, makes one
// call and builds its result. Beside the parser's exceptions, a call that a
// signal interrupts raises the exception of the signal's handler.
//
// Built for Python 2 (API version 1013) and for Python 3 from the same source.
//
// Buffers. No Python code may run between taking a buffer's address and the
// last use of it: an __int__ or a signal handler can close an mmap or empty
// an array, and the address then points into freed memory. Python 3's "w*"
// pins the buffer (such a resize or close raises BufferError). Python 2 has
// nothing that pins: its buffers are parsed as plain objects, so that every
// integer is converted first, their write buffers taken after with the
// checks and messages of "w#", and the operation works on a copy that goes
// back into the buffer once the call has returned, the buffer taken afresh.
//
// Long waits. The back-end call runs with the interpreter's lock released,
// under one module lock that keeps the module's calls one at a time; about
// every 10 ms of the call the lock is taken back for a moment to run pending
// signal handlers, and one that raises stops the wait.
#include <Python.h>
#include <pythread.h>

#include "module/entry_points.h"
#include "contract/interrupt.h"
#include "platform/dll_export.h"

#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <vector>

namespace {

// ---- One call at a time, with the interpreter free to run other threads ----

// How long a back-end call runs between two looks at pending signals.
constexpr std::chrono::milliseconds kSignalCheckInterval{10};

PyThread_type_lock moduleLock = nullptr;
// The thread inside a call, 0 when none; read with the interpreter's lock held
// by a thread that may be the owner itself (a signal handler calling back).
std::atomic<unsigned long> lockOwner{0};

// The call that holds the module lock: what the installed interrupt query
// needs to take the interpreter's lock back and give it up again.
struct Call {
    PyThreadState* thread = nullptr;
    std::chrono::steady_clock::time_point lastCheck;
    bool interrupted = false;
};
Call* currentCall = nullptr;
// Calls now running without the interpreter's lock. Changed and read only
// with that lock held: while it is 0 no other call can be under way, and
// none can start until the holder gives the interpreter's lock up.
int releasedCalls = 0;

// Runs on the calling thread inside the back end, without the interpreter's
// lock. Pending handlers run only on the main thread (PyErr_CheckSignals does
// nothing on any other); a handler's exception stays set for the call's
// result, and from then on every wait of the call stops at once.
bool SignalPending() {
    Call* call = currentCall;
    if (call == nullptr) return false;
    if (call->interrupted) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - call->lastCheck < kSignalCheckInterval) return false;
    call->lastCheck = now;
    PyEval_RestoreThread(call->thread);
    if (PyErr_CheckSignals() < 0) call->interrupted = true;
    call->thread = PyEval_SaveThread();
    return call->interrupted;
}

unsigned long ThisThread() { return static_cast<unsigned long>(PyThread_get_thread_ident()); }

// Runs op() with the interpreter's lock released and the module lock held.
// False, with an exception set, when a signal handler raised during the call
// or when the call came from a signal handler of a call still running (the
// bridge may be between the scans of one transaction).
//
// A call that can't wait (`mayWait` false) runs at once with the interpreter's
// lock kept when no other call is under way: giving that lock up and taking
// it back would cost more than the simulated board's answer itself.
template <typename Op>
bool Unlocked(Op op, bool mayWait = true) {
    // With no call under way no thread owns the module lock, so a signal
    // handler can't be calling back either: the owner is looked at only
    // after this.
    if (!mayWait && releasedCalls == 0) {
        op();
        return true;
    }
    if (lockOwner.load() == ThisThread()) {
        PyErr_SetString(PyExc_RuntimeError, "QXPrimitives called from a signal handler during one of its calls");
        return false;
    }
    if (moduleLock == nullptr) {
        // Made on first use, under the interpreter's lock, so made once.
        moduleLock = PyThread_allocate_lock();
        if (moduleLock == nullptr) {
            PyErr_NoMemory();
            return false;
        }
    }
    Call call;
    ++releasedCalls;
    call.thread = PyEval_SaveThread();
    PyThread_acquire_lock(moduleLock, WAIT_LOCK);
    lockOwner.store(ThisThread());
    currentCall = &call;
    call.lastCheck = std::chrono::steady_clock::now();
    op();
    currentCall = nullptr;
    lockOwner.store(0);
    PyThread_release_lock(moduleLock);
    PyEval_RestoreThread(call.thread);
    --releasedCalls;
    return !call.interrupted;
}

// ---- Buffers ----

// The lengths reach the operations as C ints. Python 2's "w#" refuses a
// buffer longer than that with OverflowError; under Python 3 the same buffer
// is refused the same way, so no call ever reports success for a part of it.
bool FitsInInt(Py_ssize_t length) {
    if (length <= INT_MAX) return true;
    PyErr_SetString(PyExc_OverflowError, "size does not fit in an int");
    return false;
}

#if PY_MAJOR_VERSION >= 3
// A writable buffer borrowed and pinned for one call by "w*".
class Buffer {
public:
    Buffer() { view_.obj = nullptr; }
    ~Buffer() {
        if (view_.obj != nullptr) PyBuffer_Release(&view_);
    }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    Py_buffer* ParseTarget() { return &view_; }
    bool Take(int) { return FitsInInt(view_.len); }
    uint8_t* data() { return static_cast<uint8_t*>(view_.buf); }
    int length() const { return static_cast<int>(view_.len); }
    // The pinned buffer was written in place.
    bool GiveBack() { return true; }

private:
    Py_buffer view_;
};
#define QX_BUFFER_FORMAT "w*"
#else
// A writable single-segment buffer, taken after every integer of the call has
// been converted, and worked on through a copy (see the top of the file).
class Buffer {
public:
    PyObject** ParseTarget() { return &object_; }

    // What "w#" does at argument position `position` (1-based), with its
    // refusals, exception types and messages.
    bool Take(int position) {
        char* start = nullptr;
        const Py_ssize_t size = WriteBuffer(position, &start);
        if (size < 0 || !FitsInInt(size)) return false;
        copy_.assign(start, start + size);
        return true;
    }
    uint8_t* data() { return copy_.empty() ? &empty_ : copy_.data(); }
    int length() const { return static_cast<int>(copy_.size()); }

    // Puts the bytes the operation wrote into the buffer, taken again: Python
    // code ran while the call waited, and the buffer may have moved, shrunk or
    // gone. Only the bytes it still has room for go back.
    bool GiveBack() {
        char* start = nullptr;
        const Py_ssize_t size = WriteBuffer(position_, &start);
        if (size < 0) return false;
        const size_t n = static_cast<size_t>(size) < copy_.size() ? static_cast<size_t>(size) : copy_.size();
        if (n > 0) std::memcpy(start, copy_.data(), n);
        return true;
    }

private:
    Py_ssize_t WriteBuffer(int position, char** start) {
        position_ = position;
        PyBufferProcs* procs = Py_TYPE(object_)->tp_as_buffer;
        // A type that wants its buffer released (bytearray) would need it
        // held; "w#" refuses such a buffer.
        if (procs != nullptr && procs->bf_releasebuffer != nullptr) return Refuse("pinned buffer");
        if (procs == nullptr || procs->bf_getwritebuffer == nullptr || procs->bf_getsegcount == nullptr)
            return Refuse("read-write buffer");
        if (procs->bf_getsegcount(object_, nullptr) != 1) return Refuse("single-segment read-write buffer");
        void* pointer = nullptr;
        const Py_ssize_t size = procs->bf_getwritebuffer(object_, 0, &pointer);
        if (size < 0) return Refuse("(unspecified)");
        *start = static_cast<char*>(pointer);
        return size;
    }

    // As the parser does, the buffer's own exception (a closed mmap's) is the
    // one reported when it raised.
    Py_ssize_t Refuse(const char* expected) {
        if (PyErr_Occurred()) return -1;
        PyErr_Format(PyExc_TypeError, "argument %d must be %.50s, not %.50s", position_, expected,
                     object_ == Py_None ? "None" : Py_TYPE(object_)->tp_name);
        return -1;
    }

    PyObject* object_ = nullptr;
    int position_ = 0;
    std::vector<uint8_t> copy_;
    uint8_t empty_ = 0;
};
#define QX_BUFFER_FORMAT "O"
#endif

// ---- The twelve functions ----

PyObject* QXPhySetConfig(PyObject*, PyObject* args) {
    int simulation, second, mask, diag, jtag, cable;
    if (!PyArg_ParseTuple(args, "iiiiii", &simulation, &second, &mask, &diag, &jtag, &cable)) return nullptr;
    int result = 0;
    if (!Unlocked([&] { result = ModulePhySetConfig(simulation, second, mask, diag, jtag, cable); })) return nullptr;
    return Py_BuildValue("i", result);
}

PyObject* QXPhyEnumDevice(PyObject*, PyObject* args) {
    int index;
    if (!PyArg_ParseTuple(args, "i", &index)) return nullptr;
    // Under the module lock: a configuration run on another thread may be
    // refilling the table.
    DeviceListing d{};
    if (!Unlocked([&] { d = ModulePhyEnumDevice(index); }, false)) return nullptr;
    if (d.status != 0) return Py_BuildValue("{s:i}", "status", d.status);
    return Py_BuildValue("{s:i,s:l,s:i,s:i,s:i}", "status", d.status, "deviceHandle", d.deviceHandle,
                         "deviceInterfaceType", d.interfaceType, "deviceInterfaceAddress", d.interfaceAddress,
                         "numPorts", d.numPorts);
}

PyObject* QXPhyReadMem(PyObject*, PyObject* args) {
    long handle;
    int port, address;
    Buffer buffer;
    if (!PyArg_ParseTuple(args, "lii" QX_BUFFER_FORMAT, &handle, &port, &address, buffer.ParseTarget()) ||
        !buffer.Take(4))
        return nullptr;
    int result = 0;
    if (!Unlocked([&] { result = ModulePhyReadMem(handle, port, address, buffer.data(), buffer.length()); },
                  ModuleCallMayWait(handle)) ||
        !buffer.GiveBack())
        return nullptr;
    return Py_BuildValue("i", result);
}

PyObject* QXPhyWriteMem(PyObject*, PyObject* args) {
    long handle;
    int port, address;
    Buffer buffer;
    if (!PyArg_ParseTuple(args, "lii" QX_BUFFER_FORMAT, &handle, &port, &address, buffer.ParseTarget()) ||
        !buffer.Take(4))
        return nullptr;
    int result = 0;
    if (!Unlocked([&] { result = ModulePhyWriteMem(handle, port, address, buffer.data(), buffer.length()); },
                  ModuleCallMayWait(handle)))
        return nullptr;
    return Py_BuildValue("i", result);
}

PyObject* QXPhyReadReg(PyObject*, PyObject* args) {
    long handle;
    int port, reg;
    if (!PyArg_ParseTuple(args, "lii", &handle, &port, &reg)) return nullptr;
    int value = 0, status = 0;
    if (!Unlocked([&] { status = ModulePhyReadReg(handle, port, reg, &value); }, ModuleCallMayWait(handle)))
        return nullptr;
    return Py_BuildValue("(i,i)", status, value);
}

PyObject* QXPhyWriteReg(PyObject*, PyObject* args) {
    long handle;
    int port, reg, value;
    if (!PyArg_ParseTuple(args, "liii", &handle, &port, &reg, &value)) return nullptr;
    int result = 0;
    if (!Unlocked([&] { result = ModulePhyWriteReg(handle, port, reg, value); }, ModuleCallMayWait(handle)))
        return nullptr;
    return Py_BuildValue("i", result);
}

PyObject* QXMacReadReg(PyObject*, PyObject* args) {
    long handle;
    int offset;
    if (!PyArg_ParseTuple(args, "li", &handle, &offset)) return nullptr;
    long value = 0;
    int status = 0;
    if (!Unlocked([&] { status = ModuleMacReadReg(handle, offset, &value); }, ModuleCallMayWait(handle)))
        return nullptr;
    return Py_BuildValue("(i,l)", status, value);
}

PyObject* QXMacWriteReg(PyObject*, PyObject* args) {
    long handle;
    int offset;
    unsigned long value;
    if (!PyArg_ParseTuple(args, "lik", &handle, &offset, &value)) return nullptr;
    int result = 0;
    if (!Unlocked([&] { result = ModuleMacWriteReg(handle, offset, value); }, ModuleCallMayWait(handle)))
        return nullptr;
    return Py_BuildValue("i", result);
}

PyObject* QXGetLptPortMap(PyObject*, PyObject*) {
    long map = 0;
    if (!Unlocked([&] { map = ModuleGetLptPortMap(); })) return nullptr;
    return Py_BuildValue("l", map);
}

PyObject* QXPhyJtagReset(PyObject*, PyObject* args) {
    long handle;
    if (!PyArg_ParseTuple(args, "l", &handle)) return nullptr;
    int result = 0;
    if (!Unlocked([&] { result = ModulePhyJtagReset(handle); }, ModuleCallMayWait(handle))) return nullptr;
    return Py_BuildValue("i", result);
}

PyObject* QXPhyJtagIR(PyObject*, PyObject* args) {
    long handle;
    int bits;
    Buffer tdi, tdo;
    if (!PyArg_ParseTuple(args, "l" QX_BUFFER_FORMAT "i" QX_BUFFER_FORMAT, &handle, tdi.ParseTarget(), &bits,
                          tdo.ParseTarget()) ||
        !tdi.Take(2) || !tdo.Take(4))
        return nullptr;
    int result = 0;
    if (!Unlocked([&] {
            result = ModulePhyJtagIR(handle, tdi.data(), tdi.length(), bits, tdo.data(), tdo.length());
        }) ||
        !tdo.GiveBack())
        return nullptr;
    return Py_BuildValue("i", result);
}

PyObject* QXPhyJtagDR(PyObject*, PyObject* args) {
    long handle;
    int bits, timeoutMs;
    Buffer tdi, tdo;
    if (!PyArg_ParseTuple(args, "l" QX_BUFFER_FORMAT "i" QX_BUFFER_FORMAT "i", &handle, tdi.ParseTarget(), &bits,
                          tdo.ParseTarget(), &timeoutMs) ||
        !tdi.Take(2) || !tdo.Take(4))
        return nullptr;
    int result = 0;
    if (!Unlocked([&] {
            result = ModulePhyJtagDR(handle, tdi.data(), tdi.length(), bits, tdo.data(), tdo.length(), timeoutMs);
        }) ||
        !tdo.GiveBack())
        return nullptr;
    return Py_BuildValue("i", result);
}

// ---- Beyond the twelve: the reasons of the latest configuration run ----

// A list of {"transport", "subject", "text", "device"} dictionaries; "device"
// is the listing's row the note describes, or None.
PyObject* QXAccessNotes(PyObject*, PyObject*) {
    std::vector<AccessNote> notes;
    if (!Unlocked([&] {
            const size_t count = ModuleAccessNoteCount();
            for (size_t i = 0; i < count; ++i) notes.push_back(*ModuleAccessNoteAt(i));
        }, false))
        return nullptr;
    PyObject* list = PyList_New(0);
    for (size_t i = 0; list != nullptr && i < notes.size(); ++i) {
        const AccessNote& n = notes[i];
        PyObject* note = n.device >= 0 ? Py_BuildValue("{s:s,s:s,s:s,s:i}", "transport", n.transport, "subject",
                                                       n.subject, "text", n.text, "device", n.device)
                                       : Py_BuildValue("{s:s,s:s,s:s,s:O}", "transport", n.transport, "subject",
                                                       n.subject, "text", n.text, "device", Py_None);
        if (note == nullptr || PyList_Append(list, note) != 0) Py_CLEAR(list);
        Py_XDECREF(note);
    }
    return list;
}

PyMethodDef methods[] = {
    {"QXPhySetConfig", QXPhySetConfig, METH_VARARGS, "INTERNAL ONLY: Configures which interfaces will be used"},
    {"QXPhyEnumDevice", QXPhyEnumDevice, METH_VARARGS, "INTERNAL ONLY: Enumerates the available Phy devices"},
    {"QXPhyReadMem", QXPhyReadMem, METH_VARARGS, "INTERNAL ONLY: Reads internal memory of a Phy device"},
    {"QXPhyWriteMem", QXPhyWriteMem, METH_VARARGS, "INTERNAL ONLY: Writes to a Phy device's internal memory"},
    {"QXPhyReadReg", QXPhyReadReg, METH_VARARGS, "INTERNAL ONLY: Reads a Phy register"},
    {"QXPhyWriteReg", QXPhyWriteReg, METH_VARARGS, "INTERNAL ONLY: Writes a Phy register"},
    {"QXMacReadReg", QXMacReadReg, METH_VARARGS, "INTERNAL ONLY: Reads a Mac register"},
    {"QXMacWriteReg", QXMacWriteReg, METH_VARARGS, "INTERNAL ONLY: Writes a Mac register"},
    {"QXGetLptPortMap", QXGetLptPortMap, METH_VARARGS, "INTERNAL ONLY: Returns the machine LPT port map"},
    {"QXPhyJtagReset", QXPhyJtagReset, METH_VARARGS, "INTERNAL ONLY: Resets the JTAG interface state machine"},
    {"QXPhyJtagIR", QXPhyJtagIR, METH_VARARGS,
     "INTERNAL ONLY: Issues an instruction write/read operation to a JTAG device"},
    {"QXPhyJtagDR", QXPhyJtagDR, METH_VARARGS,
     "INTERNAL ONLY: Issues an data register write/read operation to a JTAG device"},
    {"QXAccessNotes", QXAccessNotes, METH_NOARGS,
     "Returns the reasons the last configuration run kept, as a list of dictionaries"},
    {nullptr, nullptr, 0, nullptr},
};

#if PY_MAJOR_VERSION >= 3
PyModuleDef moduleDef = {PyModuleDef_HEAD_INIT, "QXPrimitives", nullptr, -1, methods,
                         nullptr,               nullptr,        nullptr, nullptr};
#endif

}  // namespace

#if PY_MAJOR_VERSION >= 3
// SignalPending is the back ends' interrupt query from the import on: outside
// a call that has given up the interpreter's lock it says no.
PyMODINIT_FUNC PyInit_QXPrimitives() {
    InstallInterruptQuery(SignalPending);
    return PyModule_Create(&moduleDef);
}
#else
// The C API version of Python 2.6, which 2.7 keeps.
constexpr int kPython2ApiVersion = 1013;

// Unlike Python 3's, Python 2's PyMODINIT_FUNC marks the function exported
// only on Windows, and the build hides every symbol that isn't marked.
PyMODINIT_FUNC DLL_EXPORT initQXPrimitives() {
    InstallInterruptQuery(SignalPending);
    Py_InitModule4("QXPrimitives", methods, nullptr, nullptr, kPython2ApiVersion);
}
#endif
