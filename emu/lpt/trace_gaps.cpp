#include "emu/lpt/trace_gaps.h"

namespace emu {

namespace {

constexpr int64_t kMicrosecondPicos = 1000000;

// One bit as the wiring has it, access by access: 'w' a register write (a
// line change), 'r' a sample, each 'D' a delay before the access that
// follows.
struct BitShape {
    const char* write;
    const char* read;
};

BitShape ShapeOf(Cable cable) {
    switch (cable) {
        case Cable::ControlClock: return {"DwDwDw", "wDwDr"};
        case Cable::Bidirectional: return {"DwDw", "wDwDwrw"};
        default: return {"DwDw", "DwDwr"};
    }
}

bool Fits(const std::vector<PortEvent>& events, size_t at, const char* shape) {
    for (const char* c = shape; *c != '\0'; ++c) {
        if (*c == 'D') continue;
        if (at >= events.size()) return false;
        const PortEvent::Kind want = *c == 'w' ? PortEvent::Write : PortEvent::Read;
        if (events[at++].kind != want) return false;
    }
    return true;
}

bool Repeats(const PortEvent& e, const PortEvent& previous) {
    if (e.kind == PortEvent::Read) return previous.kind == PortEvent::Read;
    return previous.kind == PortEvent::Write && previous.offset == e.offset && previous.value == e.value;
}

std::vector<PortEvent> Accesses(const std::vector<PortEvent>& trace) {
    std::vector<PortEvent> events;
    for (const PortEvent& e : trace) {
        if (e.kind == PortEvent::Delay || e.offset == EmuParallelPort::kEcr) continue;
        if (!events.empty() && Repeats(e, events.back())) continue;
        events.push_back(e);
    }
    return events;
}

}  // namespace

TraceGaps MeasureTraceGaps(const std::vector<PortEvent>& trace, Cable cable) {
    const BitShape shape = ShapeOf(cable);
    const std::vector<PortEvent> events = Accesses(trace);
    TraceGaps gaps;
    bool changed = false;
    int64_t lastChange = 0;
    size_t at = 0;
    while (at < events.size()) {
        const char* bit = Fits(events, at, shape.read) ? shape.read : shape.write;
        if (!Fits(events, at, bit)) {
            gaps.parsed = false;
            return gaps;
        }
        bool delayed = false;
        for (const char* c = bit; *c != '\0'; ++c) {
            if (*c == 'D') {
                delayed = true;
                continue;
            }
            const PortEvent& e = events[at];
            const bool write = e.kind == PortEvent::Write;
            if (delayed && changed) {
                const int64_t gap = e.picos - lastChange;
                int64_t& shortest = write ? gaps.shortestBeforeChange : gaps.shortestBeforeSample;
                ++(write ? gaps.changes : gaps.samples);
                if (gap < shortest) shortest = gap;
                if (gap < kMicrosecondPicos) {
                    gaps.short_.push_back(std::string(write ? "change" : "sample") + " at access " +
                                          std::to_string(at) + ": " + std::to_string(gap) + " ps");
                }
            }
            delayed = false;
            if (write) {
                changed = true;
                lastChange = e.picos;
            }
            ++at;
        }
    }
    return gaps;
}

}  // namespace emu
