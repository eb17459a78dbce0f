#include "sim/multi_port_chips.h"

using namespace simreg;

namespace {

// Each model's reset values, by the model's place in MultiPortModel.
constexpr PhyPort::Registers kResetValues[] = {
    GigResetValues(PhyIdLow(kModelQuarn, 1), kAbilities10100),
    GigResetValues(PhyIdLow(kModelShared, kRevisionOcten), kAbilities10100),
};

bool SharedByChip(int reg) { return reg != kControl && reg != kCounterControl && reg != kCounterConfig; }

}  // namespace

template <MultiPortModel Model>
void ChipPort<Model>::Reset() {
    LoadResetValues(kResetValues[static_cast<int>(Model)]);
}

template <MultiPortModel Model>
bool ChipPort<Model>::IsLoopback() {
    const bool special = Model == MultiPortModel::Quarn && (regs[kQuarnSpecial] & kQuarnLoopback) != 0;
    return ControlLoopback() || special;
}

template <MultiPortModel Model>
void ChipPort<Model>::WriteReg(int reg, uint16_t value) {
    if (!StoreAndAct(reg, value)) return;
    if (SharedByChip(reg) && chip != nullptr) chip->OnSharedWrite(reg, value);
    TrafficIfOn();
}

template class ChipPort<MultiPortModel::Quarn>;
template class ChipPort<MultiPortModel::Octen>;
