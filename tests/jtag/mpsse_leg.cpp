#include "mpsse_leg.h"

#include "emu/ftdi/emu_ftdi.h"
#include "jtag/adapters/mpsse_adapter.h"
#include "mpsse_bus.h"

#include <cstdlib>
#include <cstring>

bool OverMpsse() {
    const char* adapter = std::getenv("QX_EMU_JTAG_ADAPTER");
    return adapter != nullptr && std::strcmp(adapter, "mpsse") == 0;
}

void MpsseLegSetUp() { BuildMpsseBus(); }
void MpsseLegTearDown() { emu::Ftdi().Reset(); }
void MpsseLegFit(int tap, emu::JtagChip* chip) { MpsseInterface(tap).chip = chip; }

bool MpsseLegOpen(JtagTapRecord& record) {
    record.adapter = &kMpsseAdapter;
    return kMpsseAdapter.open(record.tapNumber) == 0 && kMpsseAdapter.reset(record.tapNumber) == 0;
}
