#include "sim/multi_port_chips.h"

#include "sim/registers.h"

namespace {
bool IsChipReset(int reg, uint16_t value) {
    return reg == simreg::kPageAndReset && (value & simreg::kChipReset) != 0;
}
}  // namespace

void QuarnChip::OnSharedWrite(int reg, uint16_t value) {
    if (IsChipReset(reg, value)) ResetAll();
}

void OctenChip::OnSharedWrite(int reg, uint16_t value) {
    if (IsChipReset(reg, value)) ResetAll();
}
