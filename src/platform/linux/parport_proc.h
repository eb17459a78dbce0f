// The kernel's record of a parallel port's registers:
// /proc/sys/dev/parport/parportN/base-addr holds the port's base and, after
// it, the base of its upper register block (0 when the port has none), whose
// third register is the extended control register (parport_pc's ECONTROL).
#pragma once

#include <cstdint>
#include <cstdio>

namespace platform::linux_os {

struct ParportAddresses {
    uint32_t base;  // the data register
    uint32_t ecr;   // the extended control register, 0 for none
};

// Reads one base-addr file. False when it can't be read or names no base in
// the I/O space: a port with no I/O registers of its own (a USB adapter) is
// registered at base 0, where raw port I/O would reach the DMA controller.
// An upper block past the I/O space (a -1 read without sign) is none.
inline bool ReadParportAddresses(const char* path, ParportAddresses* out) {
    constexpr unsigned long kLastIoAddress = 0xFFFF;
    // The extended control register's place in the upper block (after the
    // ECP FIFO and configuration register B).
    constexpr unsigned long kEcrInUpperBlock = 2;
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return false;
    unsigned long base = 0, upper = 0;
    const int fields = std::fscanf(file, "%lu %lu", &base, &upper);
    std::fclose(file);
    if (fields < 1 || base == 0 || base > kLastIoAddress) return false;
    if (fields < 2 || upper == 0 || upper > kLastIoAddress - kEcrInUpperBlock) upper = 0;
    out->base = static_cast<uint32_t>(base);
    out->ecr = upper != 0 ? static_cast<uint32_t>(upper + kEcrInUpperBlock) : 0;
    return true;
}

}  // namespace platform::linux_os
