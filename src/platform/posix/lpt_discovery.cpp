// Linux parallel-port discovery: /proc/sys/dev/parport/parportN/base-addr holds
// the port's base and, after it, the base of its upper register block (0
// when the port has none), whose third register is the extended control
// register (parport_pc's ECONTROL); parportN is LPT(N+1).
#include "platform/posix/lpt_discovery.h"

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform {

namespace {
constexpr const char* kParportDir = "/proc/sys/dev/parport";
// The extended control register's place in the upper block (after the ECP
// FIFO and configuration register B).
constexpr unsigned long kEcrInUpperBlock = 2;
constexpr unsigned long kLastIoAddress = 0xFFFF;
}

void DiscoverParallelPorts(LptNameFilter acceptName, LptPortSink record) {
    posix::DiscoverParallelPortsIn(kParportDir, acceptName, record);
}

void posix::DiscoverParallelPortsIn(const char* parportDir, LptNameFilter acceptName, LptPortSink record) {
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
        FILE* file = std::fopen(path.c_str(), "r");
        if (file == nullptr) continue;
        unsigned long base = 0, upper = 0;
        const int fields = std::fscanf(file, "%lu %lu", &base, &upper);
        const bool haveBase = fields >= 1;
        if (fields < 2) upper = 0;
        std::fclose(file);
        // A port with no I/O registers of its own (a USB adapter) is
        // registered at base 0: raw port I/O there would reach the DMA
        // controller, so it is no port for this system.
        if (!haveBase || base == 0) continue;

        // An upper block past the I/O space (a -1 read without sign) is none.
        const bool haveUpper = upper != 0 && upper <= kLastIoAddress - kEcrInUpperBlock;
        const unsigned long ecr = haveUpper ? upper + kEcrInUpperBlock : 0;
        record(n, static_cast<uint32_t>(base), static_cast<uint32_t>(ecr));
    }
    closedir(dir);
}

}  // namespace platform
