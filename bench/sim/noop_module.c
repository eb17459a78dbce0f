/* A function with QXPhyReadReg's shape that does nothing: it parses the same
 * "lii" tuple and builds the same "(i,i)" result. */
#include <Python.h>

static PyObject* Noop(PyObject* self, PyObject* args) {
    long handle;
    int port, reg;
    (void)self;
    if (!PyArg_ParseTuple(args, "lii", &handle, &port, &reg)) return NULL;
    return Py_BuildValue("(i,i)", 0, (int)(handle & 0xFFFF));
}

static PyMethodDef kMethods[] = {
    {"Noop", Noop, METH_VARARGS, "Parses (l, i, i) and returns (0, handle & 0xFFFF)"},
    {NULL, NULL, 0, NULL},
};

#if PY_MAJOR_VERSION >= 3
static struct PyModuleDef kModule = {PyModuleDef_HEAD_INIT, "QXBenchNoop", NULL, -1, kMethods, NULL, NULL, NULL, NULL};
PyMODINIT_FUNC PyInit_QXBenchNoop(void) { return PyModule_Create(&kModule); }
#else
PyMODINIT_FUNC initQXBenchNoop(void) { Py_InitModule("QXBenchNoop", kMethods); }
#endif
