// An MDIO slave: decodes clause-22 frames from the line level at each rising
// MDC edge and answers from the PHY models placed at its addresses. Anything
// that is not a whole frame (fewer than 32 preamble ones, a bad start,
// an opcode other than read or write, a bad write turnaround) is no frame.
#pragma once

#include "sim/phy_port.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace emu {

struct MdioFrame {
    bool write;
    int address;
    int reg;
    uint16_t value;  // written, or answered (0xFFFF when no PHY drove the line)
    bool answered;   // a PHY sat at the address
};

class MdioSlave {
public:
    static constexpr int kAddresses = 32;
    static constexpr int kMinPreamble = 32;

    // The PHY that answers at `address`; null empties it. Not owned.
    void Place(int address, PhyPort* phy) { phys_.at(static_cast<std::size_t>(address)) = phy; }
    PhyPort* At(int address) const { return phys_.at(static_cast<std::size_t>(address)); }

    // The wire's level at a rising MDC edge (host and slave wired-AND).
    void RisingEdge(bool line);
    // What the slave drives now: true releases the line to its pull-up.
    bool Drive() const { return drive_; }

    std::vector<MdioFrame> frames;  // every decoded frame, in order

private:
    enum class State { Preamble, Start, Header, ReadTurnaround, ReadData, WriteTurnaround, WriteData };
    void Restart(bool line);

    std::array<PhyPort*, kAddresses> phys_{};
    State state_ = State::Preamble;
    int ones_ = 0;
    int bits_ = 0;
    uint32_t shift_ = 0;
    MdioFrame current_{};
    bool drive_ = true;
};

}  // namespace emu
