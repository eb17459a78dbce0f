#include "sim/sim_board.h"

#include "sim/chips.h"
#include "sim/multi_port_chips.h"
#include "sim/phy_bus.h"

PhyBus SimBus;

namespace {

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

}  // namespace

// Attached in the order of the members, detached in reverse.
struct SimBoard::Chips {
    BusPort<SolenPort> solen0{SimBus, 0};
    BusPort<SolenPort> solen2{SimBus, 2};
    BusPort<MirelPort> mirel4{SimBus, 4};
    BusPort<MirelPort> mirel14{SimBus, 14};
    OctenChip octen{&SimBus, 5};
    QuarnChip quarn{&SimBus, 15};
};

SimBoard::SimBoard() : chips_(std::make_unique<Chips>()) {}

SimBoard::~SimBoard() = default;
