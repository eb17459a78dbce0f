// The machine's parallel ports as found once per process: the port table,
// which way each port is reached, and the port map.
#pragma once

#include "lpt/lpt_names.h"

#include <array>
#include <cstdint>

// One device on one parallel port; its address is the device's back-end handle.
struct LptSlot {
    int32_t ioBase;       // data register; status at + 1, control at + 2; -1: port not found
    int32_t baseAddress;  // MDIO address of the device's first PHY port
    int32_t portCount;    // PHY ports of the device
};

constexpr int kLptSlotsPerPort = 31;  // one per device index 0 to 30
constexpr int32_t kLptAbsent = -1;

using LptPortRow = std::array<LptSlot, kLptSlotsPerPort>;

// Row n-1 belongs to LPTn; every slot of a row carries the port's ioBase.
extern std::array<LptPortRow, kLptPortCount> LptPortTable;

// Finds the ports, at the first call only: the kernel's devices first, then
// the ports the system reports for raw port I/O, each noted with the way it
// is reached. True for the call that ran discovery.
bool LptDiscoverPorts();

// Bit n-1 set when LPTn is present (n = 1 to 16).
uint32_t LptPortMap();

// True when discovery found LPT`lpt` (1 to 16).
bool LptPortPresent(int lpt);

// True when raw port I/O may be asked for: discovery recorded a port for
// it, or the system lends no port through kernel devices at all.
bool LptRawAccessPossible();

// The address of LPT`lpt`'s extended control register for raw port I/O, 0
// when it has none (or is reached through the kernel, whose driver keeps it
// in byte mode).
uint32_t LptEcrAddress(int lpt);

// Notes `text` for each port found that raw port I/O reaches (a refusal of
// port access concerns those alone).
void LptNoteRawPorts(const char* text);
