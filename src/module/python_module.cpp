// QXPrimitives: the Python glue. Every function parses its tuple, makes one
// call and builds its result; the parser's exceptions are the only ones raised.
//
// Built for Python 2 (API version 1013, "w#" buffers) and for Python 3 from
// the same source; Python 3 has no "w#", so writable buffers come as "w*" and
// are released on every path.
#include <Python.h>

#include "module/entry_points.h"
#include "platform/dll_export.h"

#include <climits>

namespace {

#if PY_MAJOR_VERSION >= 3
// A writable buffer borrowed for one call.
class Buffer {
public:
    Buffer() { view_.obj = nullptr; }
    ~Buffer() {
        if (view_.obj != nullptr) PyBuffer_Release(&view_);
    }
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    Py_buffer* view() { return &view_; }
    uint8_t* data() { return static_cast<uint8_t*>(view_.buf); }
    int length() const { return static_cast<int>(view_.len); }
    bool FitsInInt() const { return view_.len <= INT_MAX; }

private:
    Py_buffer view_;
};
#define QX_BUFFER_FORMAT "w*"
#define QX_BUFFER_ARGS(b) (b).view()
#else
struct Buffer {
    char* start = nullptr;
    int size = 0;
    uint8_t* data() { return reinterpret_cast<uint8_t*>(start); }
    int length() const { return size; }
    // "w#" with an int length refuses a larger buffer itself.
    bool FitsInInt() const { return true; }
};
#define QX_BUFFER_FORMAT "w#"
#define QX_BUFFER_ARGS(b) &(b).start, &(b).size
#endif

// The lengths reach the operations as C ints. Python 2's parser refuses a
// buffer longer than that with OverflowError; under Python 3 the same buffer
// is refused the same way, so no call ever reports success for a part of it.
bool LengthsFit(const Buffer& a, const Buffer* b = nullptr) {
    if (a.FitsInInt() && (b == nullptr || b->FitsInInt())) return true;
    PyErr_SetString(PyExc_OverflowError, "size does not fit in an int");
    return false;
}

PyObject* QXPhySetConfig(PyObject*, PyObject* args) {
    int simulation, second, mask, diag, jtag, cable;
    if (!PyArg_ParseTuple(args, "iiiiii", &simulation, &second, &mask, &diag, &jtag, &cable)) return nullptr;
    return Py_BuildValue("i", ModulePhySetConfig(simulation, second, mask, diag, jtag, cable));
}

PyObject* QXPhyEnumDevice(PyObject*, PyObject* args) {
    int index;
    if (!PyArg_ParseTuple(args, "i", &index)) return nullptr;
    const DeviceListing d = ModulePhyEnumDevice(index);
    if (d.status != 0) return Py_BuildValue("{s:i}", "status", d.status);
    return Py_BuildValue("{s:i,s:l,s:i,s:i,s:i}", "status", d.status, "deviceHandle", d.deviceHandle,
                         "deviceInterfaceType", d.interfaceType, "deviceInterfaceAddress", d.interfaceAddress,
                         "numPorts", d.numPorts);
}

PyObject* QXPhyReadMem(PyObject*, PyObject* args) {
    long handle;
    int port, address;
    Buffer buffer;
    if (!PyArg_ParseTuple(args, "lii" QX_BUFFER_FORMAT, &handle, &port, &address, QX_BUFFER_ARGS(buffer)) ||
        !LengthsFit(buffer))
        return nullptr;
    return Py_BuildValue("i", ModulePhyReadMem(handle, port, address, buffer.data(), buffer.length()));
}

PyObject* QXPhyWriteMem(PyObject*, PyObject* args) {
    long handle;
    int port, address;
    Buffer buffer;
    if (!PyArg_ParseTuple(args, "lii" QX_BUFFER_FORMAT, &handle, &port, &address, QX_BUFFER_ARGS(buffer)) ||
        !LengthsFit(buffer))
        return nullptr;
    return Py_BuildValue("i", ModulePhyWriteMem(handle, port, address, buffer.data(), buffer.length()));
}

PyObject* QXPhyReadReg(PyObject*, PyObject* args) {
    long handle;
    int port, reg;
    if (!PyArg_ParseTuple(args, "lii", &handle, &port, &reg)) return nullptr;
    int value = 0;
    const int status = ModulePhyReadReg(handle, port, reg, &value);
    return Py_BuildValue("(i,i)", status, value);
}

PyObject* QXPhyWriteReg(PyObject*, PyObject* args) {
    long handle;
    int port, reg, value;
    if (!PyArg_ParseTuple(args, "liii", &handle, &port, &reg, &value)) return nullptr;
    return Py_BuildValue("i", ModulePhyWriteReg(handle, port, reg, value));
}

PyObject* QXMacReadReg(PyObject*, PyObject* args) {
    long handle;
    int offset;
    if (!PyArg_ParseTuple(args, "li", &handle, &offset)) return nullptr;
    long value = 0;
    const int status = ModuleMacReadReg(handle, offset, &value);
    return Py_BuildValue("(i,l)", status, value);
}

PyObject* QXMacWriteReg(PyObject*, PyObject* args) {
    long handle;
    int offset;
    unsigned long value;
    if (!PyArg_ParseTuple(args, "lik", &handle, &offset, &value)) return nullptr;
    return Py_BuildValue("i", ModuleMacWriteReg(handle, offset, value));
}

PyObject* QXGetLptPortMap(PyObject*, PyObject*) { return Py_BuildValue("l", ModuleGetLptPortMap()); }

PyObject* QXPhyJtagReset(PyObject*, PyObject* args) {
    long handle;
    if (!PyArg_ParseTuple(args, "l", &handle)) return nullptr;
    return Py_BuildValue("i", ModulePhyJtagReset(handle));
}

PyObject* QXPhyJtagIR(PyObject*, PyObject* args) {
    long handle;
    int bits;
    Buffer tdi, tdo;
    if (!PyArg_ParseTuple(args, "l" QX_BUFFER_FORMAT "i" QX_BUFFER_FORMAT, &handle, QX_BUFFER_ARGS(tdi), &bits,
                          QX_BUFFER_ARGS(tdo)) ||
        !LengthsFit(tdi, &tdo))
        return nullptr;
    return Py_BuildValue("i", ModulePhyJtagIR(handle, tdi.data(), tdi.length(), bits, tdo.data(), tdo.length()));
}

PyObject* QXPhyJtagDR(PyObject*, PyObject* args) {
    long handle;
    int bits, timeoutMs;
    Buffer tdi, tdo;
    if (!PyArg_ParseTuple(args, "l" QX_BUFFER_FORMAT "i" QX_BUFFER_FORMAT "i", &handle, QX_BUFFER_ARGS(tdi), &bits,
                          QX_BUFFER_ARGS(tdo), &timeoutMs) ||
        !LengthsFit(tdi, &tdo))
        return nullptr;
    return Py_BuildValue(
        "i", ModulePhyJtagDR(handle, tdi.data(), tdi.length(), bits, tdo.data(), tdo.length(), timeoutMs));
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
    {nullptr, nullptr, 0, nullptr},
};

#if PY_MAJOR_VERSION >= 3
PyModuleDef moduleDef = {PyModuleDef_HEAD_INIT, "QXPrimitives", nullptr, -1, methods,
                         nullptr,               nullptr,        nullptr, nullptr};
#endif

}  // namespace

#if PY_MAJOR_VERSION >= 3
PyMODINIT_FUNC PyInit_QXPrimitives() { return PyModule_Create(&moduleDef); }
#else
// The C API version of Python 2.6, which 2.7 keeps.
constexpr int kPython2ApiVersion = 1013;

// Unlike Python 3's, Python 2's PyMODINIT_FUNC marks the function exported
// only on Windows, and the build hides every symbol that isn't marked.
PyMODINIT_FUNC DLL_EXPORT initQXPrimitives() {
    Py_InitModule4("QXPrimitives", methods, nullptr, nullptr, kPython2ApiVersion);
}
#endif
