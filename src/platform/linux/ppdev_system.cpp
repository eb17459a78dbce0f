// The real calls behind the ppdev client.
#include "platform/linux/ppdev_system.h"

#include "platform/linux/parport_proc.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace platform::linux_os::ppdev {

int Open(const char* path) {
    int fd;
    do {
        fd = ::open(path, O_RDWR | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd >= 0 ? fd : -errno;
}

int Ioctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg) == 0 ? 0 : -errno; }

void Close(int fd) { ::close(fd); }

namespace {

// getpid() is a system call every time, and every port request asks: the
// id is kept, and forgotten in the child of a fork.
std::atomic<int> processId{0};

void ForgetProcessId() { processId.store(0); }

}  // namespace

int ProcessId() {
    static const bool forgottenAtFork = pthread_atfork(nullptr, nullptr, ForgetProcessId) == 0;
    if (!forgottenAtFork) return static_cast<int>(::getpid());
    int id = processId.load();
    if (id == 0) {
        id = static_cast<int>(::getpid());
        processId.store(id);
    }
    return id;
}

uint32_t PortBase(int device) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/sys/dev/parport/parport%d/base-addr", device);
    ParportAddresses port{};
    return ReadParportAddresses(path, &port) ? port.base : 0;
}

}  // namespace platform::linux_os::ppdev
