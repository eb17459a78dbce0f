#include "board/library_lock.h"

#include <mutex>

namespace board {
namespace {

// Never destroyed: a host may call an export from its own static
// destructors, after this library's statics would be gone.
std::mutex& TheLock() {
    static std::mutex* const lock = new std::mutex;
    return *lock;
}

}  // namespace

LibraryLock::LibraryLock() { TheLock().lock(); }

LibraryLock::~LibraryLock() { TheLock().unlock(); }

}  // namespace board
