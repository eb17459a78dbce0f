// The Python glue as a script meets it: the module imported into an
// embedded interpreter over the emulated hardware, and its twelve functions
// called with argument tuples built from the input. One harness for both
// interpreters: fuzz_python_glue embeds Python 3, fuzz_python2_glue Python
// 2.7, whose buffers the glue takes by hand.
//
// Arguments are ints (listed handles, edges, numbers beyond 64 bits), other
// scalars, strings, read-only and writable buffers of any size (bytes,
// bytearray, memoryview, array.array, mmap, ctypes arrays and string
// buffers, numpy arrays where numpy is installed, non-contiguous views), and
// objects whose __index__ runs code: one that resizes a bytearray or a ctypes
// buffer, empties an array or closes an mmap of the same call, one that
// raises, one that returns no int. Beside the calls, an input can have other
// threads resize, empty or close a buffer of the call, call the module
// themselves, or send the process a signal whose handler raises, calls the
// module or joins those threads, a few milliseconds later.
//
// Besides AddressSanitizer's reports (Python 3 allocates through malloc
// here, so its objects are checked too): a call gives a result of its
// documented shape or raises one of the parser's exceptions (or the
// prelude's own, or MemoryError), never SystemError and never NULL without
// an exception.
#include <Python.h>

#include "fuzz/byte_reader.h"
#include "fuzz/module_hardware.h"
#include "module/entry_points.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#if PY_MAJOR_VERSION >= 3
PyMODINIT_FUNC PyInit_QXPrimitives();
#define QX_INIT_FUNCTION PyInit_QXPrimitives
#else
PyMODINIT_FUNC initQXPrimitives();
#define QX_INIT_FUNCTION initQXPrimitives
#endif

namespace {

void Check(bool ok) {
    if (ok) return;
    if (Py_IsInitialized() && PyErr_Occurred()) PyErr_Print();
    std::abort();
}

// Objects a script can hand over, defined once per process.
constexpr char kPrelude[] = R"(
import array, ctypes, mmap, os, signal, threading, time
import QXPrimitives as qx
try:
    import numpy
except ImportError:
    numpy = None

class Raised(Exception):
    pass

class Index(object):
    def __init__(self, value, action=None):
        self.value, self.action = value, action
    def __index__(self):
        if self.action is not None:
            self.action()
        return self.value
    __int__ = __index__

class RaisingIndex(object):
    def __index__(self):
        raise Raised()
    __int__ = __index__

class StrIndex(object):
    def __index__(self):
        return "7"
    __int__ = __index__

def quietly(act):
    def run():
        try:
            act()
        except (BufferError, ValueError, TypeError):
            pass
    return run

def resize(target, size):
    def act():
        target[:] = bytearray(size)
    return quietly(act)

def empty(target):
    def act():
        del target[:]
    return quietly(act)

def close(target):
    return quietly(target.close)

def ctypes_resize(target, size):
    # ctypes.resize never shrinks below the type's own size; growing moves.
    return quietly(lambda: ctypes.resize(target, ctypes.sizeof(type(target)) + size))

def anon(size):
    return mmap.mmap(-1, size)

def ctypes_buffer(size, kind):
    return ctypes.create_string_buffer(size) if kind else (ctypes.c_ubyte * size)()

def numpy_buffer(size):
    return numpy.zeros(size, dtype=numpy.uint8) if numpy is not None else bytearray(size)

def handles():
    found = []
    while True:
        d = qx.QXPhyEnumDevice(len(found))
        if d["status"] != 0:
            return found
        found.append(d["deviceHandle"])

# Other threads, started by an input and joined before the next one.
threads = []

def later(act, delay):
    def run():
        time.sleep(delay)
        try:
            act()
        except Exception:
            pass
    t = threading.Thread(target=run)
    t.start()
    threads.append(t)

def join_all():
    while threads:
        threads.pop().join()

def call_later(name, args, delay):
    later(lambda: getattr(qx, name)(*args), delay)

# What the handler does: nothing, raise (only while a module call is under
# way, so that the harness's own code never sees it), call the module, or
# join the other threads (also only during a call: Python 2's threading is
# not safe against a handler that joins while the harness starts a thread).
handler_mode = [0]
in_call = [False]

def handler(signum, frame):
    mode = handler_mode[0]
    if mode == 1 and in_call[0]:
        raise Raised()
    if mode == 2:
        qx.QXPhyEnumDevice(0)
        qx.QXPhyReadReg(0, 0, 2)
    if mode == 3 and in_call[0]:
        join_all()

signal.signal(signal.SIGUSR1, handler)

def poke(mode, delay):
    handler_mode[0] = mode
    later(lambda: os.kill(os.getpid(), signal.SIGUSR1), delay)
)";

struct Function {
    const char* name;
    int arity;
    enum Shape { Int, Dict, Pair } shape;
};
constexpr Function kFunctions[] = {
    {"QXPhySetConfig", 6, Function::Int}, {"QXPhyEnumDevice", 1, Function::Dict},
    {"QXPhyReadMem", 4, Function::Int},   {"QXPhyWriteMem", 4, Function::Int},
    {"QXPhyReadReg", 3, Function::Pair},  {"QXPhyWriteReg", 4, Function::Int},
    {"QXMacReadReg", 2, Function::Pair},  {"QXMacWriteReg", 3, Function::Int},
    {"QXGetLptPortMap", 0, Function::Int}, {"QXPhyJtagReset", 1, Function::Int},
    {"QXPhyJtagIR", 4, Function::Int},    {"QXPhyJtagDR", 5, Function::Int},
};

struct Interpreter {
    PyObject* module = nullptr;
    PyObject* prelude = nullptr;  // its namespace
    PyObject* raised = nullptr;
    PyObject* inCall = nullptr;  // the prelude's in_call list

    Interpreter() {
        Check(PyImport_AppendInittab("QXPrimitives", QX_INIT_FUNCTION) == 0);
#if PY_MAJOR_VERSION >= 3
        PyPreConfig pre;
        PyPreConfig_InitIsolatedConfig(&pre);
        // Objects on the C heap, where AddressSanitizer sees every one.
        pre.allocator = PYMEM_ALLOCATOR_MALLOC;
        Check(!PyStatus_Exception(Py_PreInitialize(&pre)));
        PyConfig config;
        PyConfig_InitIsolatedConfig(&config);
        config.install_signal_handlers = 0;
        config.site_import = 0;
        Check(!PyStatus_Exception(Py_InitializeFromConfig(&config)));
        PyConfig_Clear(&config);
#else
        // The standard library of the interpreter the target was built with.
        static char home[] = QX_PYTHON2_HOME;
        Py_SetPythonHome(home);
        Py_NoSiteFlag = 1;
        Py_IgnoreEnvironmentFlag = 1;
        Py_InitializeEx(0);
        PyEval_InitThreads();
#endif
        module = PyImport_ImportModule("QXPrimitives");
        Check(module != nullptr);
        PyObject* main = PyImport_AddModule("__main__");
        prelude = PyModule_GetDict(main);
        PyObject* ran = PyRun_String(kPrelude, Py_file_input, prelude, prelude);
        if (ran == nullptr) PyErr_Print();
        Check(ran != nullptr);
        Py_DECREF(ran);
        raised = PyDict_GetItemString(prelude, "Raised");
        inCall = PyDict_GetItemString(prelude, "in_call");
        Check(raised != nullptr && inCall != nullptr);
    }

    // Marks a module call under way for the handler.
    void InCall(bool on) {
        PyObject* flag = on ? Py_True : Py_False;
        Py_INCREF(flag);
        PyList_SetItem(inCall, 0, flag);
    }

    // Calls a prelude name with the arguments Py_BuildValue makes of a tuple
    // `format`; a new reference (null only on a bug here).
    PyObject* Call(const char* name, const char* format, ...) {
        PyObject* f = PyDict_GetItemString(prelude, name);
        Check(f != nullptr);
        std::va_list values;
        va_start(values, format);
        PyObject* args = Py_VaBuildValue(format, values);
        va_end(values);
        Check(args != nullptr);
        PyObject* r = PyObject_CallObject(f, args);
        Py_DECREF(args);
        if (r == nullptr) PyErr_Print();
        Check(r != nullptr);
        return r;
    }
};

// A listed row's handle, or 0 when the table lists nothing. Listed through
// the module itself: another thread may be running a configuration.
long ListedHandle(Interpreter& py, fuzz::ByteReader& in) {
    PyObject* list = py.Call("handles", "()");
    const Py_ssize_t n = PyList_GET_SIZE(list);
    const long handle = n == 0 ? 0 : PyLong_AsLong(PyList_GET_ITEM(list, in.Below(static_cast<uint32_t>(n))));
    Py_DECREF(list);
    return handle;
}

// A few milliseconds, for what other threads do later.
double Delay(fuzz::ByteReader& in) { return in.Below(4) * 0.001; }

size_t PickSize(fuzz::ByteReader& in) {
    const uint8_t pick = in.Take<uint8_t>();
    if (pick < 200) return pick % 24;
    if (pick < 250) return in.Below(300);
    return in.Below(1200);
}

// Builds one call's arguments. Buffers made so far stay in `buffers`, so an
// __index__ made later can act on one of them.
class ArgumentBuilder {
public:
    ArgumentBuilder(Interpreter& py, fuzz::ByteReader& in) : py_(py), in_(in) {}
    ~ArgumentBuilder() {
        for (PyObject* o : buffers_) Py_DECREF(o);
    }

    PyObject* Next() {
        switch (in_.Take<uint8_t>() % 22) {
        case 0: return PyLong_FromLong(in_.Interesting());
        case 1: return PyLong_FromLong(ListedHandle(py_, in_));
        case 2: return PyLong_FromLong(static_cast<long>(in_.Below(64)));
        case 3: {
            static char kHuge[][24] = {"1180591620717411303424", "-9223372036854775809",
                                                "9223372036854775808", "4294967296", "-2147483649", "2147483648"};
            return PyLong_FromString(kHuge[in_.Below(6)], nullptr, 10);
        }
        case 4: {
            switch (in_.Below(5)) {
            case 0: Py_RETURN_NONE;
            case 1: return PyBool_FromLong(in_.Take<uint8_t>() & 1);
            case 2: return PyFloat_FromDouble(in_.Interesting() + 0.5);
            case 3: return PyUnicode_FromString("17");
            default: return PyTuple_New(0);
            }
        }
        case 5: return PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(PickSize(in_)));
        case 6: return Keep(ByteArray());
        case 7: {
            PyObject* b = in_.Take<uint8_t>() & 1
                              ? Keep(ByteArray())
                              : PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(PickSize(in_)));
            PyObject* view = PyMemoryView_FromObject(b);  // writable over a bytearray, else read-only
            Py_DECREF(b);
            return view;
        }
        case 8: {
            static const char* const kCodes[] = {"B", "H", "I", "d"};
            PyObject* list = PyList_New(0);
            const size_t n = PickSize(in_);
            for (size_t i = 0; i < n; ++i) {
                PyObject* zero = PyLong_FromLong(0);
                PyList_Append(list, zero);
                Py_DECREF(zero);
            }
            PyObject* arrayModule = PyImport_ImportModule("array");
            PyObject* make = PyObject_GetAttrString(arrayModule, "array");
            PyObject* makeArgs = Py_BuildValue("(sO)", kCodes[in_.Below(4)], list);
            PyObject* a = PyObject_CallObject(make, makeArgs);
            Py_DECREF(makeArgs);
            Py_DECREF(make);
            Py_DECREF(arrayModule);
            Py_DECREF(list);
            Check(a != nullptr);
            return Keep(a);
        }
        case 9: return Keep(Anon());
        case 10: return Index(nullptr);
        case 11: {
            // Resizes a bytearray of this call (the last one made, or a new one).
            PyObject* target = LastOf(&PyByteArray_Type);
            return Index(py_.Call("resize", "(On)", target, static_cast<Py_ssize_t>(PickSize(in_))));
        }
        case 12: return Index(py_.Call("close", "(O)", LastMmapOrArray(true)));
        case 13: return Index(py_.Call("empty", "(O)", LastMmapOrArray(false)));
        case 14: return py_.Call(in_.Take<uint8_t>() & 1 ? "RaisingIndex" : "StrIndex", "()");
        case 15: {
            // Every other byte of a bytearray: writable but not contiguous.
            // Python 2's memoryview has no steps: the whole view then.
            PyObject* b = Keep(ByteArray());
            PyObject* view = PyMemoryView_FromObject(b);
            Py_DECREF(b);
            PyObject* two = PyLong_FromLong(2);
            PyObject* step = PySlice_New(nullptr, nullptr, two);
            PyObject* sliced = PyObject_GetItem(view, step);
            Py_DECREF(two);
            Py_DECREF(step);
            if (sliced == nullptr && PY_MAJOR_VERSION < 3) {
                PyErr_Clear();
                return view;
            }
            Py_DECREF(view);
            Check(sliced != nullptr);
            return sliced;
        }
        case 16: return Keep(CtypesBuffer());
        case 17: return Keep(py_.Call("numpy_buffer", "(n)", static_cast<Py_ssize_t>(PickSize(in_))));
        case 18: {
            // Moves a ctypes buffer of this call (its memory counts no exports).
            PyObject* action = py_.Call("ctypes_resize", "(On)", LastCtypes(), static_cast<Py_ssize_t>(PickSize(in_)));
            return Index(action);
        }
        case 19: {
            // Another thread resizes, empties, closes or moves a buffer of
            // this call a little later.
            PyObject* action = nullptr;
            switch (in_.Below(4)) {
            case 0: action = py_.Call("resize", "(On)", LastOf(&PyByteArray_Type), static_cast<Py_ssize_t>(PickSize(in_))); break;
            case 1: action = py_.Call("empty", "(O)", LastMmapOrArray(false)); break;
            case 2: action = py_.Call("close", "(O)", LastMmapOrArray(true)); break;
            default: action = py_.Call("ctypes_resize", "(On)", LastCtypes(), static_cast<Py_ssize_t>(PickSize(in_))); break;
            }
            Py_DECREF(py_.Call("later", "(Od)", action, Delay(in_)));
            Py_DECREF(action);
            return SmallInt();
        }
        case 20:
            // A signal a little later; its handler raises, calls the module
            // or joins the other threads.
            Py_DECREF(py_.Call("poke", "(id)", static_cast<int>(in_.Below(4)), Delay(in_)));
            return SmallInt();
        default: {
            // Another thread calls the module meanwhile.
            static const char* const kOthers[] = {"QXPhyReadReg", "QXPhySetConfig", "QXPhyJtagReset"};
            const long handle = ListedHandle(py_, in_);
            const uint32_t pick = in_.Below(3);
            PyObject* args = pick == 0   ? Py_BuildValue("(lii)", handle, 0, 2)
                             : pick == 1 ? Py_BuildValue("(iiiiii)", 0, 0, 5, 1, 1, 1)
                                         : Py_BuildValue("(l)", handle);
            Py_DECREF(py_.Call("call_later", "(sOd)", kOthers[pick], args, Delay(in_)));
            Py_DECREF(args);
            return SmallInt();
        }
        }
    }

private:
    PyObject* SmallInt() { return PyLong_FromLong(static_cast<long>(in_.Below(40))); }
    PyObject* CtypesBuffer() {
        return py_.Call("ctypes_buffer", "(ni)", static_cast<Py_ssize_t>(PickSize(in_)), in_.Take<uint8_t>() & 1);
    }
    // A borrowed reference to the last ctypes buffer of the call, making one.
    PyObject* LastCtypes() {
        for (auto it = buffers_.rbegin(); it != buffers_.rend(); ++it) {
            const std::string type = Py_TYPE(*it)->tp_name;
            if (type.find("_Array_") != std::string::npos) return *it;
        }
        PyObject* made = Keep(CtypesBuffer());
        Py_DECREF(made);
        return made;
    }
    PyObject* ByteArray() {
        return PyByteArray_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(PickSize(in_)));
    }
    // Returns a new reference and keeps one for later __index__ actions.
    PyObject* Keep(PyObject* o) {
        Py_INCREF(o);
        buffers_.push_back(o);
        return o;
    }
    // A borrowed reference to the last kept object of the type, making one.
    PyObject* LastOf(PyTypeObject* type) {
        for (auto it = buffers_.rbegin(); it != buffers_.rend(); ++it)
            if (Py_TYPE(*it) == type) return *it;
        PyObject* made = Keep(ByteArray());
        Py_DECREF(made);
        return made;
    }
    // A borrowed reference to the last kept mmap (or array or bytearray),
    // making a new one when the call has none.
    PyObject* LastMmapOrArray(bool mmap) {
        for (auto it = buffers_.rbegin(); it != buffers_.rend(); ++it) {
            const std::string type = Py_TYPE(*it)->tp_name;
            if (mmap ? type == "mmap.mmap" : type == "array.array" || type == "bytearray") return *it;
        }
        if (!mmap) return LastOf(&PyByteArray_Type);
        PyObject* m = Anon();
        buffers_.push_back(m);
        return m;
    }
    // A new anonymous mmap of 1 byte or more.
    PyObject* Anon() { return py_.Call("anon", "(n)", static_cast<Py_ssize_t>(PickSize(in_) + 1)); }
    PyObject* Index(PyObject* action) {
        const long value = in_.Take<uint8_t>() < 200 ? static_cast<long>(in_.Below(40)) : in_.Interesting();
        PyObject* o = action ? py_.Call("Index", "(lO)", value, action) : py_.Call("Index", "(l)", value);
        Py_XDECREF(action);
        return o;
    }

    Interpreter& py_;
    fuzz::ByteReader& in_;
    std::vector<PyObject*> buffers_;
};

#if PY_MAJOR_VERSION >= 3
bool IsInt(PyObject* o) { return PyLong_CheckExact(o); }
#else
bool IsInt(PyObject* o) { return PyInt_CheckExact(o) || PyLong_CheckExact(o); }
#endif

void CheckResult(const Function& f, PyObject* result, PyObject* raised) {
    if (result == nullptr) {
        PyObject* error = PyErr_Occurred();
        Check(error != nullptr);
        const bool expected = !PyErr_GivenExceptionMatches(error, PyExc_SystemError) &&
                              (PyErr_GivenExceptionMatches(error, PyExc_TypeError) ||
                               PyErr_GivenExceptionMatches(error, PyExc_OverflowError) ||
                               PyErr_GivenExceptionMatches(error, PyExc_ValueError) ||
                               PyErr_GivenExceptionMatches(error, PyExc_BufferError) ||
                               PyErr_GivenExceptionMatches(error, PyExc_MemoryError) ||
                               PyErr_GivenExceptionMatches(error, raised));
        if (!expected) {
            std::fprintf(stderr, "%s raised what its parser never does:\n", f.name);
            PyErr_Print();
            std::abort();
        }
        PyErr_Clear();
        return;
    }
    Check(!PyErr_Occurred());
    switch (f.shape) {
    case Function::Int:
        Check(IsInt(result));
        break;
    case Function::Pair:
        Check(PyTuple_CheckExact(result) && PyTuple_GET_SIZE(result) == 2 && IsInt(PyTuple_GET_ITEM(result, 0)) &&
              IsInt(PyTuple_GET_ITEM(result, 1)));
        break;
    case Function::Dict:
        Check(PyDict_CheckExact(result) && PyDict_GetItemString(result, "status") != nullptr);
        break;
    }
    Py_DECREF(result);
}

}  // namespace

#if PY_MAJOR_VERSION < 3
// Python 2's small objects live in its own arenas, mapped memory the leak
// checker doesn't scan: every C-heap block they point to would count as
// leaked. AddressSanitizer's other checks stay on.
extern "C" int __lsan_is_turned_off() { return 1; }
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::ModuleHardware hardware;
    static Interpreter py;
    hardware.Reset();
    fuzz::ByteReader in(data, size);
    for (int calls = 0; calls < 24 && !in.empty(); ++calls) {
        if (in.Take<uint8_t>() < 16) {
            // The emulators are the module's to touch while other threads run.
            Py_DECREF(py.Call("join_all", "()"));
            fuzz::ArmFault(in);
            continue;
        }
        const Function& f = kFunctions[in.Below(sizeof kFunctions / sizeof kFunctions[0])];
        const int arity = in.Take<uint8_t>() < 224 ? f.arity : static_cast<int>(in.Below(8));
        ArgumentBuilder builder(py, in);
        PyObject* args = PyTuple_New(arity);
        for (int i = 0; i < arity; ++i) {
            PyObject* arg = builder.Next();
            Check(arg != nullptr);
            PyTuple_SET_ITEM(args, i, arg);
        }
        PyObject* function = PyObject_GetAttrString(py.module, f.name);
        Check(function != nullptr);
        // Keywords are refused by every function; a script may still pass them.
        PyObject* kwargs = in.Take<uint8_t>() < 8 ? Py_BuildValue("{s:i}", "handle", 1) : nullptr;
        py.InCall(true);
        PyObject* result = PyObject_Call(function, args, kwargs);
        py.InCall(false);
        CheckResult(f, result, py.raised);
        Py_XDECREF(kwargs);
        Py_DECREF(function);
        Py_DECREF(args);
    }
    Py_DECREF(py.Call("join_all", "()"));
    return 0;
}
