// The real calls behind the ppdev client.
#include "platform/posix/ppdev_system.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform::posix::ppdev {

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
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return 0;
    unsigned long base = 0;
    const bool haveBase = std::fscanf(file, "%lu", &base) == 1;
    std::fclose(file);
    return haveBase && base <= 0xFFFFu ? static_cast<uint32_t>(base) : 0;
}

}  // namespace platform::posix::ppdev
