// The gaps on the wire that the line's timing promises, measured from an
// emulated port's trace: for every change (register write) and sample that
// the cable's wiring puts after a delay, the time since the change before
// it. The trace must run on the virtual clock's continuous time.
#pragma once

#include "emu/lpt/emu_port.h"

#include <cstdint>
#include <string>
#include <vector>

namespace emu {

struct TraceGaps {
    int changes = 0;  // delayed changes measured
    int samples = 0;  // delayed samples measured
    int64_t shortestBeforeChange = INT64_MAX;  // picoseconds
    int64_t shortestBeforeSample = INT64_MAX;
    std::vector<std::string> short_;  // where a delayed access came under a microsecond
    bool parsed = true;               // the accesses cut into the wiring's bits
};

// Cuts the trace into the bits of `cable`'s wiring and measures. A write of
// the byte the same register was just given, and a read right after a read,
// change nothing a PHY sees and are passed over (a line times its port's
// accesses with such repeats); so are ECR accesses.
TraceGaps MeasureTraceGaps(const std::vector<PortEvent>& trace, Cable cable);

}  // namespace emu
