// The adapters of a system without libftdi1: the vendor library alone.
#include "jtag/jtag_adapter.h"

const JtagAdapterOps* const kJtagAdapters[] = {&kSflAdapter, nullptr};
