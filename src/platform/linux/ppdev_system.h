// The system calls of Linux's parallel-port devices that the ppdev client
// makes, a seam that a test fills with an emulated kernel. Errors come back
// negated, as the kernel gives them: -EACCES, -ENXIO.
#pragma once

#include <cstdint>

namespace platform::linux_os::ppdev {

// open(path, O_RDWR | O_CLOEXEC): a descriptor, or -errno.
int Open(const char* path);

// ioctl(fd, request, arg): 0, or -errno.
int Ioctl(int fd, unsigned long request, void* arg);

void Close(int fd);

// getpid(), kept between calls and taken afresh in the child of a fork:
// whose claims are whose after a fork.
int ProcessId();

// The I/O base the kernel reports for parportN (the first number of
// /proc/sys/dev/parport/parportN/base-addr); 0 when it reports none.
uint32_t PortBase(int device);

}  // namespace platform::linux_os::ppdev
