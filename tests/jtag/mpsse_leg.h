// The MPSSE leg of the JTAG tests: what the fixture does when the cases run
// over the emulated libftdi1. Where the back end is built without its MPSSE
// adapter the leg is absent (mpsse_leg_absent.cpp) and OverMpsse is false.
#pragma once

#include "emu/jtag/emu_adapter.h"
#include "jtag/jtag_scan.h"

// QX_EMU_JTAG_ADAPTER=mpsse, on a build with the MPSSE adapter.
bool OverMpsse();
// The bus: an FT4232H on bus 2 (A: TAP position 3; B spare; C and D without
// engines), an FT232H on bus 1 port 3 (A: position 2) and an FT2232H on bus 1
// port 1.2 (A, B: positions 0, 1), listed out of bus order.
void MpsseLegSetUp();
void MpsseLegTearDown();
void MpsseLegFit(int tap, emu::JtagChip* chip);
// The record on its MPSSE interface, opened and its TAP reset; true when both worked.
bool MpsseLegOpen(JtagTapRecord& record);
