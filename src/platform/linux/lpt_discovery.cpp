// Linux parallel-port discovery: the kernel's /proc/sys/dev/parport/parportN
// (parport_proc.h) for each port it registered; parportN is LPT(N+1).
#include "platform/linux/lpt_discovery.h"

#include "platform/linux/parport_proc.h"

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

namespace {
constexpr const char* kParportDir = "/proc/sys/dev/parport";
}

void DiscoverParallelPorts(LptNameFilter acceptName, LptPortSink record) {
    linux_os::DiscoverParallelPortsIn(kParportDir, acceptName, record);
}

void linux_os::DiscoverParallelPortsIn(const char* parportDir, LptNameFilter acceptName, LptPortSink record) {
    DIR* dir = opendir(parportDir);
    if (dir == nullptr) return;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (std::strncmp(name, "parport", 7) != 0) continue;
        char* end = nullptr;
        const long number = std::strtol(name + 7, &end, 10);
        if (end == name + 7 || *end != '\0' || number < 0 || number > 1000) continue;

        char portName[16];
        std::snprintf(portName, sizeof portName, "LPT%ld", number + 1);
        const int n = acceptName(portName);
        if (n == 0) continue;

        const std::string path = std::string(parportDir) + "/" + name + "/base-addr";
        linux_os::ParportAddresses port{};
        if (!linux_os::ReadParportAddresses(path.c_str(), &port)) continue;
        record(n, port.base, port.ecr);
    }
    closedir(dir);
}

}  // namespace platform
