// The writable buffers of the memory and raw JTAG functions.
//
// No back end ever holds the address of a script's buffer: Python code runs
// while a call waits (other threads, signal handlers, an __index__ after the
// buffer in the argument list), and it can move, shrink or free the memory
// of a buffer whose type counts no exports (ctypes.resize) or of any buffer
// under Python 2, which pins nothing. A call works on a private copy of the
// bytes it can use, and the bytes it wrote go back into the buffer taken
// afresh once the call has returned; only those it still has room for, and
// none when it was closed.
//
// Python 3 parses a buffer with "w*" (contiguous and writable; pinned while
// the rest of the arguments are converted). Python 2 parses it as a plain
// object, so that every integer is converted first, and takes its write
// buffer after, with the checks and messages of "w#".
#pragma once

#include <Python.h>

#include <cstddef>
#include <cstdint>

namespace pyglue {

class Buffer {
public:
    Buffer();
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

#if PY_MAJOR_VERSION >= 3
    Py_buffer* ParseTarget() { return &view_; }
#else
    PyObject** ParseTarget() { return &object_; }
#endif

    // Takes the buffer parsed at argument `position` (1-based, for the
    // messages) and copies its first `used` bytes (all of them when it is
    // shorter). False with TypeError or ValueError for a buffer "w#" refuses,
    // OverflowError for one longer than a C int, MemoryError when the copy
    // can't be made.
    bool Take(int position, size_t used);

    // The copy, and the buffer's whole length when taken: the length the
    // back ends check a call against. They touch no byte past the copy.
    uint8_t* data() { return copy_ != nullptr ? copy_ : &empty_; }
    int length() const { return length_; }

    // Puts the first `written` bytes of the copy back. Never raises; an
    // exception already set stays.
    void GiveBack(size_t written);

private:
    // The buffer's writable memory now, or a negative size with an exception
    // set. Python 3 fills `view_`, to be released after.
    Py_ssize_t Open(char** start);
    void Close();

#if PY_MAJOR_VERSION >= 3
    Py_buffer view_;
#else
    Py_ssize_t Refuse(const char* expected);
#endif
    PyObject* object_ = nullptr;  // borrowed: the argument tuple holds it
    int position_ = 0;
    int length_ = 0;
    uint8_t* copy_ = nullptr;
    size_t copied_ = 0;
    uint8_t empty_ = 0;
};

}  // namespace pyglue
