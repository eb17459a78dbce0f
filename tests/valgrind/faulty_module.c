/* A deliberately faulty extension: each function commits one fault of the
 * kind the memcheck leg must catch in the module under test, each one
 * reported from inside the interpreter or from a block it allocated. */
#include <Python.h>

#include <stdlib.h>
#include <string.h>

#if PY_MAJOR_VERSION >= 3
#define QX_BYTES PyBytes_FromStringAndSize
#else
#define QX_BYTES PyString_FromStringAndSize
#endif

/* Large enough to come from malloc itself under Python 2's allocator too. */
enum { kBlock = 4096 };

/* Hands the interpreter a length one byte past the block: its decoder reads
 * beyond the end. */
static PyObject* over_read(PyObject* self, PyObject* args) {
    char* block = (char*)malloc(16);
    PyObject* text;
    (void)self;
    (void)args;
    memset(block, 'a', 16);
    text = PyUnicode_DecodeUTF8(block, 17, "replace");
    free(block);
    return text;
}

/* Makes an object and drops the only reference to it. */
static PyObject* leak(PyObject* self, PyObject* args) {
    (void)self;
    (void)args;
    if (QX_BYTES(NULL, kBlock) == NULL) return NULL;
    Py_RETURN_NONE;
}

/* Gives up a reference it never owned: the argument is freed while the
 * argument tuple still holds it, and the interpreter reads it when the tuple
 * goes. */
static PyObject* over_decref(PyObject* self, PyObject* args) {
    PyObject* item;
    (void)self;
    if (!PyArg_ParseTuple(args, "O", &item)) return NULL;
    Py_DECREF(item);
    Py_RETURN_NONE;
}

static PyMethodDef methods[] = {
    {"over_read", over_read, METH_VARARGS, NULL},
    {"leak", leak, METH_VARARGS, NULL},
    {"over_decref", over_decref, METH_VARARGS, NULL},
    {NULL, NULL, 0, NULL},
};

#if PY_MAJOR_VERSION >= 3
static struct PyModuleDef moduleDef = {PyModuleDef_HEAD_INIT, "qx_faulty", NULL, -1, methods, NULL, NULL, NULL, NULL};
PyMODINIT_FUNC PyInit_qx_faulty(void) { return PyModule_Create(&moduleDef); }
#else
PyMODINIT_FUNC initqx_faulty(void) { Py_InitModule("qx_faulty", methods); }
#endif
