// Discovery of the machine's parallel ports and their I/O bases.
//
// The platform walks whatever the system offers (SetupAPI and the
// Configuration Manager on Windows, /proc/sys/dev/parport on Linux). It knows
// nothing of which names count as parallel ports: it asks `acceptName` for
// every candidate before it looks up the candidate's I/O resources, and hands
// each accepted port to `record`. A port without a real I/O base of its own
// (no I/O resource on Windows, base 0 on Linux, as USB adapters register) is
// not handed on: raw port I/O must never be pointed at it. Every handle it
// opens is released before it returns. Nothing is reported when the system
// offers no ports.
#pragma once

#include <cstdint>

namespace platform {

// Returns the port number n (1 to 16) that `portName` designates, or 0 when
// the name designates no parallel port. `portName` is NUL-terminated.
using LptNameFilter = int (*)(const char* portName);

// Receives one accepted port: its number from the filter, the I/O address
// of its data register (low 32 bits of the allocated base), and that of its
// ECP extended control register, 0 when the system reports none (on Linux
// the port's upper register block, often a PCI BAR of its own, holds it).
using LptPortSink = void (*)(int lptNumber, uint32_t ioBase, uint32_t ecrAddress);

void DiscoverParallelPorts(LptNameFilter acceptName, LptPortSink record);

}  // namespace platform
