// The machine's parallel ports as found once per process, and the
// one-microsecond delay that paces the adapter's line changes.
#pragma once

#include "lpt/lpt_backend.h"

#include <array>
#include <cstdint>

// One device on one parallel port; its address is the device's back-end handle.
struct LptSlot {
    int32_t ioBase;       // data register; status at + 1, control at + 2; -1: port not found
    int32_t baseAddress;  // MDIO address of the device's first PHY port
    int32_t portCount;    // PHY ports of the device
};

constexpr int kLptPortCount = 16;     // LPT1 to LPT16
constexpr int kLptSlotsPerPort = 31;  // one per device index 0 to 30
constexpr int32_t kLptAbsent = -1;

using LptPortRow = std::array<LptSlot, kLptSlotsPerPort>;

// Row n-1 belongs to LPTn; every slot of a row carries the port's ioBase.
extern std::array<LptPortRow, kLptPortCount> LptPortTable;

// Counter ticks one delay waits for: a microsecond's worth rounded up, plus
// one for the start tick's unknown phase; 0 until calibrated, and 0 for a
// counter that reports no frequency (every delay then ends after two counter
// readings).
extern uint32_t ticksPerMicrosecond;

// The port number (1 to 16) that a port name designates, 0 for none: "LPT" in
// any letter case, then a decimal number read by the C atoi rules (leading
// white space and a sign allowed, reading stops at the first non-digit).
int LptPortNumberFromName(const char* portName);

// True when discovery found LPT`lpt` (1 to 16).
bool LptPortPresent(int lpt);

// True when discovery found kernel parallel-port devices (the system lends
// its ports through them); false before discovery.
bool LptKernelDevicesPresent();

// True when raw port I/O may be asked for: discovery recorded a port for
// it, or the system lends no port through kernel devices at all.
bool LptRawAccessPossible();

// The address of LPT`lpt`'s extended control register for raw port I/O, 0
// when it has none (or is reached through the kernel, whose driver keeps it
// in byte mode).
uint32_t LptEcrAddress(int lpt);

// Adds one note (lpt_backend.h); one already there is not repeated. A
// lasting note stays for the process, the others until the next run
// (LptForgetRunNotes).
void LptNote(int lpt, const char* subject, const char* text, bool lasting);
void LptForgetRunNotes();
