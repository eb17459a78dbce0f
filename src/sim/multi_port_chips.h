// The four-port and the eight-port chip and their ports: one chip class and
// one port class, each built once per model. A chip creates its ports on the
// heap, one by one, owns them and frees them when destroyed. A register 22
// write with bit 15 to any port resets every port of the chip; nothing else
// a port is written reaches its siblings.
#pragma once

#include "contract/phy_id.h"
#include "sim/gig_phy_port.h"
#include "sim/phy_bus.h"
#include "sim/registers.h"

#include <cstdint>
#include <memory>

enum class MultiPortModel { Quarn, Octen };

// Ports per chip, as the catalogue of PHY models gives them.
constexpr int PortsOf(MultiPortModel model) {
    return model == MultiPortModel::Quarn ? PortsOfChip(kModelQuarn, kAnyRevision)
                                          : PortsOfChip(kModelShared, kRevisionOcten);
}

template <MultiPortModel Model>
class MultiPortChip;

// One port of a multi-port chip. A write of any register but 0, 25 and 26 is
// offered to the chip too. On the four-port chip register 18 bit 5 loops the
// port back as well as register 0 bit 14.
template <MultiPortModel Model>
class ChipPort : public GigPhyPort {
public:
    explicit ChipPort(MultiPortChip<Model>* owner) : chip(owner) { ChipPort::Reset(); }
    void Reset() override;
    void WriteReg(int reg, uint16_t value) override;
    bool IsLoopback() override;

    MultiPortChip<Model>* const chip;
};

template <MultiPortModel Model>
class MultiPortChip {
public:
    static constexpr int kPortCount = PortsOf(Model);

    // Without a bus the ports are attached nowhere (emulated hardware that
    // reaches them through Port).
    MultiPortChip() : MultiPortChip(nullptr, 0) {}
    // The ports are attached to `bus` at base + i as each is made, and
    // detached again before it is freed, so the bus never points at a freed
    // port.
    MultiPortChip(PhyBus* bus, int baseAddress) : bus_(bus), base_(baseAddress) {
        for (int i = 0; i < kPortCount; ++i) {
            ports_[i].reset(new ChipPort<Model>(this));
            if (bus_ != nullptr) bus_->Attach(base_ + i, ports_[i].get());
        }
    }
    MultiPortChip(const MultiPortChip&) = delete;
    MultiPortChip& operator=(const MultiPortChip&) = delete;
    ~MultiPortChip() {
        if (bus_ == nullptr) return;
        for (int i = 0; i < kPortCount; ++i) bus_->Detach(base_ + i, ports_[i].get());
    }

    void OnSharedWrite(int reg, uint16_t value) {
        if (reg == simreg::kPageAndReset && (value & simreg::kChipReset) != 0) ResetAll();
    }
    void ResetAll() {
        for (auto& port : ports_) port->Reset();
    }
    ChipPort<Model>& Port(int i) { return *ports_[i]; }

private:
    std::unique_ptr<ChipPort<Model>> ports_[kPortCount];
    PhyBus* const bus_;
    const int base_;
};

using QuarnPort = ChipPort<MultiPortModel::Quarn>;
using OctenPort = ChipPort<MultiPortModel::Octen>;
using QuarnChip = MultiPortChip<MultiPortModel::Quarn>;
using OctenChip = MultiPortChip<MultiPortModel::Octen>;

extern template class ChipPort<MultiPortModel::Quarn>;
extern template class ChipPort<MultiPortModel::Octen>;
