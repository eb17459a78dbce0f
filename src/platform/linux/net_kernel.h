// The kernel calls behind the Linux MII access, one function each, so that
// tests can link an emulated kernel in their place. Each behaves as the
// system call of its name: -1 (or null) with errno set on failure.
#pragma once

#include <net/if.h>

namespace platform::linux_os {

// A datagram socket that network-interface requests go through (close-on-exec).
int NetSocket();
int NetIoctl(int fd, unsigned long request, ifreq* request_block);
int NetClose(int fd);
struct if_nameindex* NetInterfaces();
void NetFreeInterfaces(struct if_nameindex* list);
// if_indextoname(index, name): `name` (IFNAMSIZ bytes), or null.
char* NetIndexToName(unsigned index, char* name);
// readlink(path, buffer, size): the length read, or -1.
long NetReadLink(const char* path, char* buffer, unsigned long size);

}  // namespace platform::linux_os
