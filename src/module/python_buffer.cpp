#include "module/python_buffer.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace pyglue {

Buffer::Buffer() {
#if PY_MAJOR_VERSION >= 3
    view_.obj = nullptr;
#endif
}

// Frees memory only: a call's frames may be unwound by a thread's exit at
// interpreter shutdown, without the interpreter's lock.
Buffer::~Buffer() {
    Close();
    std::free(copy_);
}

bool Buffer::Take(int position, size_t used) {
    position_ = position;
    char* start = nullptr;
    const Py_ssize_t size = Open(&start);
    if (size < 0) return false;
    // The lengths reach the operations as C ints. Python 2's "w#" refuses a
    // buffer longer than that; under Python 3 the same buffer is refused the
    // same way, so no call ever reports success for a part of it.
    if (size > INT_MAX) {
        Close();
        PyErr_SetString(PyExc_OverflowError, "size does not fit in an int");
        return false;
    }
    length_ = static_cast<int>(size);
    copied_ = used < static_cast<size_t>(size) ? used : static_cast<size_t>(size);
    if (copied_ > 0) {
        copy_ = static_cast<uint8_t*>(std::malloc(copied_));
        if (copy_ == nullptr) {
            Close();
            PyErr_NoMemory();
            return false;
        }
        std::memcpy(copy_, start, copied_);
    }
    Close();
    return true;
}

void Buffer::GiveBack(size_t written) {
    const size_t wanted = written < copied_ ? written : copied_;
    if (wanted == 0) return;
    PyObject *type, *value, *traceback;
    PyErr_Fetch(&type, &value, &traceback);
    char* start = nullptr;
    const Py_ssize_t size = Open(&start);
    if (size >= 0) {
        const size_t room = static_cast<size_t>(size) < wanted ? static_cast<size_t>(size) : wanted;
        if (room > 0) std::memcpy(start, copy_, room);
        Close();
    }
    // A buffer closed or made read-only meanwhile takes none of the bytes.
    PyErr_Clear();
    PyErr_Restore(type, value, traceback);
}

#if PY_MAJOR_VERSION >= 3

// The parser's view is let go once the copy is made: nothing holds the
// buffer during the call. Afterwards it is asked for anew, as "w*" does.
Py_ssize_t Buffer::Open(char** start) {
    if (view_.obj == nullptr) {
        if (object_ == nullptr || PyObject_GetBuffer(object_, &view_, PyBUF_WRITABLE) < 0) return -1;
    } else {
        object_ = view_.obj;  // first opened by the parser
    }
    *start = static_cast<char*>(view_.buf);
    return view_.len;
}

void Buffer::Close() {
    if (view_.obj != nullptr) PyBuffer_Release(&view_);
}

#else

Py_ssize_t Buffer::Open(char** start) {
    PyBufferProcs* procs = Py_TYPE(object_)->tp_as_buffer;
    // A type that wants its buffer released (bytearray) would need it held;
    // "w#" refuses such a buffer.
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

void Buffer::Close() {}

// As the parser does, the buffer's own exception (a closed mmap's) is the one
// reported when it raised.
Py_ssize_t Buffer::Refuse(const char* expected) {
    if (PyErr_Occurred()) return -1;
    PyErr_Format(PyExc_TypeError, "argument %d must be %.50s, not %.50s", position_, expected,
                 object_ == Py_None ? "None" : Py_TYPE(object_)->tp_name);
    return -1;
}

#endif

}  // namespace pyglue
