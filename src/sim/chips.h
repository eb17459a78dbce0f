// The single-port chip models, and the ports of the two multi-port chips.
// Each constructor leaves the port reset, its link up. None of them knows the
// library's bus: emulated hardware builds them on its own.
#pragma once

#include "contract/phy_id.h"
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

template <class Port, int N>
class MultiPortChip;
class QuarnPort;
class OctenPort;
// The four-port and the eight-port chip: one class, built twice.
using QuarnChip = MultiPortChip<QuarnPort, PortsOfChip(kModelQuarn, kAnyRevision)>;
using OctenChip = MultiPortChip<OctenPort, PortsOfChip(kModelShared, kRevisionOcten)>;

// One port of the four-port chip. Register 18 bit 5 loops it back as well as
// register 0 bit 14.
class QuarnPort : public GigPhyPort {
public:
    explicit QuarnPort(QuarnChip* owner) : chip(owner) { QuarnPort::Reset(); }
    void Reset() override;
    // A write of any register but 0, 25 and 26 is offered to the chip too.
    void WriteReg(int reg, uint16_t value) override;
    bool IsLoopback() override;

    QuarnChip* const chip;
};

// One port of the eight-port chip.
class OctenPort : public GigPhyPort {
public:
    explicit OctenPort(OctenChip* owner) : chip(owner) { OctenPort::Reset(); }
    void Reset() override;
    void WriteReg(int reg, uint16_t value) override;
    bool IsLoopback() override;

    OctenChip* const chip;
};
