// The four-port and eight-port chips. Each creates its ports on the heap, one
// by one, owns them and frees them when destroyed. A register 22 write with
// bit 15 to any port resets every port of the chip; nothing else a port is
// written reaches its siblings.
#pragma once

#include "sim/chips.h"
#include "sim/phy_bus.h"

#include <cstdint>
#include <memory>

// The ports of one chip, attached to a bus at base + i as each is made and
// detached again before it is freed, so the bus never points at a freed port.
template <class Port, int N>
class ChipPorts {
public:
    ChipPorts() = default;
    ChipPorts(const ChipPorts&) = delete;
    ChipPorts& operator=(const ChipPorts&) = delete;
    ~ChipPorts() {
        if (bus_ == nullptr) return;
        for (int i = 0; i < N; ++i) bus_->Detach(base_ + i, ports_[i].get());
    }

    template <class Chip>
    void Create(Chip* chip, PhyBus* bus, int baseAddress) {
        bus_ = bus;
        base_ = baseAddress;
        for (int i = 0; i < N; ++i) {
            ports_[i].reset(new Port(chip));
            if (bus_ != nullptr) bus_->Attach(base_ + i, ports_[i].get());
        }
    }
    void ResetAll() {
        for (auto& port : ports_) port->Reset();
    }
    Port& operator[](int i) { return *ports_[i]; }

private:
    std::unique_ptr<Port> ports_[N];
    PhyBus* bus_ = nullptr;
    int base_ = 0;
};

class QuarnChip {
public:
    static constexpr int kPortCount = 4;

    // Without a bus the ports are attached nowhere (emulated hardware that
    // reaches them through Port).
    QuarnChip() : QuarnChip(nullptr, 0) {}
    QuarnChip(PhyBus* bus, int baseAddress) { ports_.Create(this, bus, baseAddress); }
    QuarnChip(const QuarnChip&) = delete;
    QuarnChip& operator=(const QuarnChip&) = delete;

    void OnSharedWrite(int reg, uint16_t value);
    void ResetAll() { ports_.ResetAll(); }
    QuarnPort& Port(int i) { return ports_[i]; }

private:
    ChipPorts<QuarnPort, kPortCount> ports_;
};

class OctenChip {
public:
    static constexpr int kPortCount = 8;

    OctenChip() : OctenChip(nullptr, 0) {}
    OctenChip(PhyBus* bus, int baseAddress) { ports_.Create(this, bus, baseAddress); }
    OctenChip(const OctenChip&) = delete;
    OctenChip& operator=(const OctenChip&) = delete;

    void OnSharedWrite(int reg, uint16_t value);
    void ResetAll() { ports_.ResetAll(); }
    OctenPort& Port(int i) { return ports_[i]; }

private:
    ChipPorts<OctenPort, kPortCount> ports_;
};
