// The JTAG-to-MDIO bridge: management-register access on the chip's ports
// through a command word, a data word and a polled status word.
#pragma once

#include "jtag/jtag_poll.h"

#include <cstdint>

// Bits 31..16 the port mask (bit 16 + p selects port p), bits 15..1 the
// register number, bit 0 zero.
constexpr uint32_t BridgeCommandWord(uint32_t portMask, int reg) {
    return (portMask & 0xFFFFu) << 16 | (static_cast<uint32_t>(reg) << 1 & 0xFFFEu);
}

// The word a data scan captures while the bridge works.
struct BridgeStatus {
    static constexpr uint32_t kError = kJtagPollError;
    static constexpr uint32_t kDone = kJtagPollDone;
    static constexpr uint16_t Value(uint32_t status) { return static_cast<uint16_t>(status >> 8); }
};

// Ports the command word can name: its mask field is 16 bits wide.
constexpr int kBridgeMaxPorts = 16;
// A broadcast write reaches ports 0 to 7, all the ports the devices have.
constexpr uint32_t kBridgeBroadcastMask = 0xFF;

// A poll gives up once more than this many milliseconds have passed since it
// began, as the unsigned difference of two tick readings (wrap-safe).
constexpr uint32_t BRIDGE_TIMEOUT_MS = 1000;
