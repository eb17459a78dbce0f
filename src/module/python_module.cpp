// QXPrimitives: the Python glue. Every function parses its tuple, makes one
// call and builds its result. Beside the parser's exceptions, a call that a
// signal interrupts raises the exception of the signal's handler, and a
// buffer that can't be copied raises MemoryError.
//
// Built for Python 2 (API version 1013) and for Python 3 from the same source.
// How a call runs (one at a time, the interpreter free meanwhile, signals)
// is python_call.h's; how buffers are lent to a call is python_buffer.h's.
#include <Python.h>

#include "module/entry_points.h"
#include "module/python_buffer.h"
#include "module/python_call.h"
#include "platform/dll_export.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace {

using pyglue::Buffer;
using pyglue::Unlocked;

#if PY_MAJOR_VERSION >= 3
#define QX_BUFFER_FORMAT "w*"
#else
#define QX_BUFFER_FORMAT "O"
#endif

// A raw poll that starts over goes on for what is left of its time limit
// (at least 1 ms: 0 would mean no poll at all).
int PollTimeLeft(int timeoutMs, std::chrono::steady_clock::time_point start) {
    if (timeoutMs <= 0) return timeoutMs;
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    return spent >= timeoutMs ? 1 : static_cast<int>(timeoutMs - spent);
}

// Any integer, numpy's and other __index__ objects included, taken modulo
// 2^32 as "k" takes an int.
bool ParseMacValue(PyObject* object, unsigned long* value) {
    PyObject* index = PyNumber_Index(object);
    if (index == nullptr) return false;
#if PY_MAJOR_VERSION >= 3
    *value = PyLong_AsUnsignedLongMask(index);
#else
    *value = PyInt_AsUnsignedLongMask(index);
#endif
    Py_DECREF(index);
    return !PyErr_Occurred();
}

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
    // refilling the table. A handle that names no row never waits.
    const long noRow = 0;
    DeviceListing d{};
    if (!Unlocked([&] { d = ModulePhyEnumDevice(index); }, &noRow)) return nullptr;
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
        !buffer.Take(4, SIZE_MAX))
        return nullptr;
    int result = 0;
    bool reached = false;
    const bool ran = Unlocked(
        [&] {
            reached = true;
            result = ModulePhyReadMem(handle, port, address, buffer.data(), buffer.length());
        },
        &handle);
    // An interrupted read keeps the bytes it read; the rest are as they were.
    buffer.GiveBack(reached ? SIZE_MAX : 0);
    if (!ran) return nullptr;
    return Py_BuildValue("i", result);
}

PyObject* QXPhyWriteMem(PyObject*, PyObject* args) {
    long handle;
    int port, address;
    Buffer buffer;
    if (!PyArg_ParseTuple(args, "lii" QX_BUFFER_FORMAT, &handle, &port, &address, buffer.ParseTarget()) ||
        !buffer.Take(4, SIZE_MAX))
        return nullptr;
    int result = 0;
    if (!Unlocked([&] { result = ModulePhyWriteMem(handle, port, address, buffer.data(), buffer.length()); },
                  &handle))
        return nullptr;
    return Py_BuildValue("i", result);
}

PyObject* QXPhyReadReg(PyObject*, PyObject* args) {
    long handle;
    int port, reg;
    if (!PyArg_ParseTuple(args, "lii", &handle, &port, &reg)) return nullptr;
    int value = 0, status = 0;
    if (!Unlocked([&] { status = ModulePhyReadReg(handle, port, reg, &value); }, &handle)) return nullptr;
    return Py_BuildValue("(i,i)", status, value);
}

PyObject* QXPhyWriteReg(PyObject*, PyObject* args) {
    long handle;
    int port, reg, value;
    if (!PyArg_ParseTuple(args, "liii", &handle, &port, &reg, &value)) return nullptr;
    int result = 0;
    if (!Unlocked([&] { result = ModulePhyWriteReg(handle, port, reg, value); }, &handle)) return nullptr;
    return Py_BuildValue("i", result);
}

PyObject* QXMacReadReg(PyObject*, PyObject* args) {
    long handle;
    int offset;
    if (!PyArg_ParseTuple(args, "li", &handle, &offset)) return nullptr;
    long value = 0;
    int status = 0;
    if (!Unlocked([&] { status = ModuleMacReadReg(handle, offset, &value); }, &handle)) return nullptr;
    return Py_BuildValue("(i,l)", status, value);
}

PyObject* QXMacWriteReg(PyObject*, PyObject* args) {
    long handle;
    int offset;
    PyObject* valueObject;
    unsigned long value;
    if (!PyArg_ParseTuple(args, "liO", &handle, &offset, &valueObject) || !ParseMacValue(valueObject, &value))
        return nullptr;
    int result = 0;
    if (!Unlocked([&] { result = ModuleMacWriteReg(handle, offset, value); }, &handle)) return nullptr;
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
    if (!Unlocked([&] { result = ModulePhyJtagReset(handle); }, &handle)) return nullptr;
    return Py_BuildValue("i", result);
}

PyObject* QXPhyJtagIR(PyObject*, PyObject* args) {
    long handle;
    int bits;
    Buffer tdi, tdo;
    if (!PyArg_ParseTuple(args, "l" QX_BUFFER_FORMAT "i" QX_BUFFER_FORMAT, &handle, tdi.ParseTarget(), &bits,
                          tdo.ParseTarget()) ||
        !tdi.Take(2, ModuleJtagScanBytes(bits)) || !tdo.Take(4, ModuleJtagScanBytes(bits)))
        return nullptr;
    int result = 0;
    bool reached = false;
    const bool ran = Unlocked([&] {
        reached = true;
        result = ModulePhyJtagIR(handle, tdi.data(), tdi.length(), bits, tdo.data(), tdo.length());
    });
    tdo.GiveBack(reached ? ModuleJtagScanWritten(result, bits) : 0);
    if (!ran) return nullptr;
    return Py_BuildValue("i", result);
}

PyObject* QXPhyJtagDR(PyObject*, PyObject* args) {
    long handle;
    int bits, timeoutMs;
    Buffer tdi, tdo;
    if (!PyArg_ParseTuple(args, "l" QX_BUFFER_FORMAT "i" QX_BUFFER_FORMAT "i", &handle, tdi.ParseTarget(), &bits,
                          tdo.ParseTarget(), &timeoutMs) ||
        !tdi.Take(2, ModuleJtagScanBytes(bits)) || !tdo.Take(4, ModuleJtagScanBytes(bits)))
        return nullptr;
    int result = 0;
    const auto start = std::chrono::steady_clock::now();
    bool reached = false;
    const bool ran = Unlocked([&] {
        reached = true;
        result = ModulePhyJtagDR(handle, tdi.data(), tdi.length(), bits, tdo.data(), tdo.length(),
                                 PollTimeLeft(timeoutMs, start));
    });
    tdo.GiveBack(reached ? ModuleJtagScanWritten(result, bits) : 0);
    if (!ran) return nullptr;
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
        }))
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
PyMODINIT_FUNC PyInit_QXPrimitives() {
    pyglue::InitCalls();
    return PyModule_Create(&moduleDef);
}
#else
// The C API version of Python 2.6, which 2.7 keeps.
constexpr int kPython2ApiVersion = 1013;

// Unlike Python 3's, Python 2's PyMODINIT_FUNC marks the function exported
// only on Windows, and the build hides every symbol that isn't marked.
PyMODINIT_FUNC DLL_EXPORT initQXPrimitives() {
    pyglue::InitCalls();
    Py_InitModule4("QXPrimitives", methods, nullptr, nullptr, kPython2ApiVersion);
}
#endif
