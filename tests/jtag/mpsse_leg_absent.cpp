#include "mpsse_leg.h"

bool OverMpsse() { return false; }
void MpsseLegSetUp() {}
void MpsseLegTearDown() {}
void MpsseLegFit(int, emu::JtagChip*) {}
bool MpsseLegOpen(JtagTapRecord&) { return false; }
