// The simulated board the library builds at load: one bus and the chips on
// it, defined in module/library.cpp in their order of construction.
#pragma once

#include "sim/phy_bus.h"

// A single-port chip that attaches itself to a bus once it is built (and
// reset), and leaves it again before it is destroyed.
template <class Port>
class BusPort : public Port {
public:
    BusPort(PhyBus& bus, int address) : bus_(bus), address_(address) { bus_.Attach(address_, this); }
    ~BusPort() override { bus_.Detach(address_, this); }

private:
    PhyBus& bus_;
    int address_;
};

// The library's bus; the simulation's operations reach the chips through it.
extern PhyBus SimBus;
