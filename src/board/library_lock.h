// The board library's one lock. Every export holds it for its whole run, so
// exports called from several threads at once run one after the other: a
// request in flight finishes before the next export starts, and the
// library's objects are never touched by two threads at a time.
#pragma once

namespace board {

class LibraryLock {
public:
    LibraryLock();
    ~LibraryLock();
    LibraryLock(const LibraryLock&) = delete;
    LibraryLock& operator=(const LibraryLock&) = delete;
};

}  // namespace board
