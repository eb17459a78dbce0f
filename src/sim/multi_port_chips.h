// The four-port and eight-port chips: one class over the port model. Each
// creates its ports on the heap, one by one, owns them and frees them when
// destroyed. A register 22 write with bit 15 to any port resets every port of
// the chip; nothing else a port is written reaches its siblings.
#pragma once

#include "sim/chips.h"
#include "sim/phy_bus.h"
#include "sim/registers.h"

#include <cstdint>
#include <memory>

template <class PortModel, int N>
class MultiPortChip {
public:
    static constexpr int kPortCount = N;

    // Without a bus the ports are attached nowhere (emulated hardware that
    // reaches them through Port).
    MultiPortChip() : MultiPortChip(nullptr, 0) {}
    // The ports are attached to `bus` at base + i as each is made, and
    // detached again before it is freed, so the bus never points at a freed
    // port.
    MultiPortChip(PhyBus* bus, int baseAddress) : bus_(bus), base_(baseAddress) {
        for (int i = 0; i < N; ++i) {
            ports_[i].reset(new PortModel(this));
            if (bus_ != nullptr) bus_->Attach(base_ + i, ports_[i].get());
        }
    }
    MultiPortChip(const MultiPortChip&) = delete;
    MultiPortChip& operator=(const MultiPortChip&) = delete;
    ~MultiPortChip() {
        if (bus_ == nullptr) return;
        for (int i = 0; i < N; ++i) bus_->Detach(base_ + i, ports_[i].get());
    }

    void OnSharedWrite(int reg, uint16_t value) {
        if (reg == simreg::kPageAndReset && (value & simreg::kChipReset) != 0) ResetAll();
    }
    void ResetAll() {
        for (auto& port : ports_) port->Reset();
    }
    PortModel& Port(int i) { return *ports_[i]; }

private:
    std::unique_ptr<PortModel> ports_[N];
    PhyBus* const bus_;
    const int base_;
};
