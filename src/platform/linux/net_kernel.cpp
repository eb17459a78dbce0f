// The real kernel calls.
#include "platform/linux/net_kernel.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::linux_os {

int NetSocket() { return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); }

int NetIoctl(int fd, unsigned long request, ifreq* request_block) { return ::ioctl(fd, request, request_block); }

int NetClose(int fd) { return ::close(fd); }

struct if_nameindex* NetInterfaces() { return ::if_nameindex(); }

void NetFreeInterfaces(struct if_nameindex* list) { ::if_freenameindex(list); }

char* NetIndexToName(unsigned index, char* name) { return ::if_indextoname(index, name); }

long NetReadLink(const char* path, char* buffer, unsigned long size) { return ::readlink(path, buffer, size); }

}  // namespace platform::linux_os
