// Register numbers and bits the simulated chips act on; the identifier
// registers are in contract/phy_id.h. Registers 0 to 10 have their clause-22
// roles; 16, 17 and 22 to 26 are the chips' own.
#pragma once

#include <cstdint>

namespace simreg {

constexpr int kControl = 0;
constexpr int kStatus = 1;
constexpr int kMirelLinkStatus = 16;
constexpr int kGigLinkStatus = 17;
constexpr int kQuarnSpecial = 18;
constexpr int kPageAndReset = 22;  // bit 15 resets a whole multi-port chip
constexpr int kCounterWindow = 24;
constexpr int kCounterControl = 25;
constexpr int kCounterConfig = 26;

constexpr uint16_t kCtlReset = 0x8000;
constexpr uint16_t kCtlLoopback = 0x4000;
// A change of speed select (13, 6), auto-negotiation enable (12), restart (9)
// or duplex (8) makes the chip resolve its link again.
constexpr uint16_t kCtlLinkBits = 0x3340;

constexpr uint16_t kQuarnLoopback = 0x0020;  // register 18 bit 5

// Registers 4 and 5: 100BASE-TX and 10BASE-T, full and half, offered by
// both sides.
constexpr uint16_t kAbilities10100 = 0x01E1;
constexpr uint16_t kChipReset = 0x8000;      // register 22 bit 15

// Register 25.
constexpr uint16_t kCntHoldZero = 0x8000;
constexpr uint16_t kCntClearReceived = 0x4000;
constexpr uint16_t kGenRunning = 0x0800;
// Register 26.
constexpr uint16_t kCntCounting = 0x8000;
constexpr uint16_t kCntUpperHalf = 0x4000;
constexpr uint16_t kGenLimitMask = 0x3800;
constexpr int kGenLimitShift = 11;

// What a register outside 0 to 31 reads as: the idle level of an MDIO line
// nobody drives, as an empty bus address reads.
constexpr uint16_t kIdleValue = 0xFFFF;

constexpr bool IsRegister(int reg) { return reg >= 0 && reg < 32; }

}  // namespace simreg
