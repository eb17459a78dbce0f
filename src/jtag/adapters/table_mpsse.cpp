// The adapters of a system with libftdi1: the vendor library first, then the
// FTDI MPSSE interfaces.
#include "jtag/adapters/mpsse_adapter.h"

const JtagAdapterOps* const kJtagAdapters[] = {&kSflAdapter, &kMpsseAdapter, nullptr};
