// The real calls behind the ppdev client.
#include "platform/linux/ppdev_system.h"

#include "platform/linux/parport_proc.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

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

int ProcessId() { return static_cast<int>(::getpid()); }

uint32_t PortBase(int device) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/sys/dev/parport/parport%d/base-addr", device);
    ParportAddresses port{};
    return ReadParportAddresses(path, &port) ? port.base : 0;
}

}  // namespace platform::linux_os::ppdev
