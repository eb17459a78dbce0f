// The FTDI MPSSE adapter entry (built where libftdi1 is).
#pragma once

#include "jtag/jtag_adapter.h"

extern const JtagAdapterOps kMpsseAdapter;

// The code of every failure of the MPSSE adapter (its reason is in the
// notes): distinct from the raw operations' own -1, -2 and poll result 1.
constexpr int kMpsseFailed = 16;
// The clock set up at the open, before the back end asks for its own.
constexpr int kMpsseDefaultKHz = 1000;
