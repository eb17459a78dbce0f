// The single-port chip models (the multi-port chips and their ports:
// sim/multi_port_chips.h). Each constructor leaves the port reset, its link
// up. None of them knows the library's bus: emulated hardware builds them on
// its own.
#pragma once

#include "sim/gig_phy_port.h"
#include "sim/phy_port.h"

#include <cstdint>

// Single-port 10/100 chip: no traffic model, link status in register 16.
class MirelPort : public PhyPort {
public:
    MirelPort() { MirelPort::Reset(); }

    void Reset() override;
    // Registers 24 to 26 are plain storage here. A register outside 0 to 31
    // reads 0xFFFF and takes no write.
    uint16_t ReadReg(int reg) override;
    void WriteReg(int reg, uint16_t value) override;

    // Applies a resolution to register 16: link up (bit 0), 10 Mb/s (bit 1),
    // full duplex (bit 2); without a link only bit 0 clears.
    void UpdateLinkStatus(LinkSpeed speed, LinkDuplex duplex);

private:
    void ResolveAndShow();
};

// Single-port gigabit chip.
class SolenPort : public GigPhyPort {
public:
    SolenPort() { SolenPort::Reset(); }
    void Reset() override;
    bool IsLoopback() override;
};
