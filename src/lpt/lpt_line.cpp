#include "lpt/lpt_line.h"

#include "lpt/lpt_backend.h"
#include "lpt/port_registers.h"

#include <array>

namespace {

// One step of a bit: a delay, a register write (its byte chosen by the bit),
// or a sample whose bit 7 is the line. A table per wiring, so a cable is one
// row and the code that plays it never changes.
enum class Step : uint8_t { End, Delay, Data, Control, SampleStatus, SampleData };

struct LineStep {
    Step step;
    uint8_t ifOne;
    uint8_t ifZero;
};

constexpr int kMaxSteps = 8;
using Sequence = std::array<LineStep, kMaxSteps>;

struct Wiring {
    Sequence write;
    Sequence read;
};

constexpr LineStep Delay() { return {Step::Delay, 0, 0}; }
constexpr LineStep Data(uint8_t one, uint8_t zero) { return {Step::Data, one, zero}; }
constexpr LineStep Data(uint8_t both) { return {Step::Data, both, both}; }
constexpr LineStep Control(uint8_t both) { return {Step::Control, both, both}; }
constexpr LineStep Sample(Step which) { return {which, 0, 0}; }

// The three adapter wirings, indexed by LptWiring. Every data bit not named
// stays 1; in each write the clock bit rises only after the data bit is set,
// so the PHY samples a settled line.
constexpr int kWiringCount = 3;

constexpr std::array<Wiring, kWiringCount> kWirings = {{
    // Default: clock on data bit 6, data bit 7 carries the inverse of the bit,
    // the line comes back on status bit 7, sampled at once after the rising clock.
    {{Delay(), Data(0x3F, 0xBF), Delay(), Data(0x7F, 0xFF)},
     {Delay(), Data(0x3F), Delay(), Data(0x7F), Sample(Step::SampleStatus)}},
    // Cable 2: clock on control bit 3 (0x04 low, 0x0C high), set after the
    // data; data bit 7 carries the inverse of the bit; the line comes back on
    // status bit 7. A read leaves the data register at the last bit sent, the
    // released line of a 1.
    {{Delay(), Control(0x04), Delay(), Data(0x7F, 0xFF), Delay(), Control(0x0C)},
     {Control(0x04), Delay(), Control(0x0C), Delay(), Sample(Step::SampleStatus)}},
    // Cable 3: clock on data bit 6, data bit 7 carries the bit itself; to
    // sample, control bit 5 turns the data lines to input (0x6C) and 0x0C
    // turns them back to output.
    {{Delay(), Data(0xBF, 0x3F), Delay(), Data(0xFF, 0x7F)},
     {Data(0xBF), Delay(), Data(0xFF), Delay(), Control(0x6C), Sample(Step::SampleData), Control(0x0C)}},
}};

const Wiring& WiringOf(const LptLine& line) { return kWirings[static_cast<int>(line.wiring)]; }

uint16_t Register(const LptLine& line, uint16_t offset) { return static_cast<uint16_t>(line.ioBase + offset); }

// Dates the change a write just made; `before` is the reading that ended
// the delay before the write, kLptNoTime when no delay came just before it.
void NoteChange(LptLine& line, int64_t before) {
    line.readAt = LptChangeTime();
    const bool paced = line.readAt != kLptNoTime && line.pacing != nullptr;
    line.changedAt = paced ? line.pacing->DateChange(before, line.readAt) : line.readAt;
}

// Plays one sequence; returns the last sample (0 when there is none).
uint8_t Play(const Sequence& sequence, LptLine& line, bool one) {
    const LptPortAccess& port = *line.access;
    uint8_t sampled = 0;
    int64_t delayEnded = kLptNoTime;
    for (const LineStep& s : sequence) {
        const uint8_t value = one ? s.ifOne : s.ifZero;
        switch (s.step) {
            case Step::End: return sampled;
            // A new line object (one per operation) knows no earlier change,
            // so its first delay is counted in full from now.
            case Step::Delay:
                line.readAt = LptDelaySince(line.changedAt, line.readAt);
                delayEnded = line.readAt;
                continue;
            case Step::Data:
                port.writeByte(Register(line, kLptDataOffset), value);
                NoteChange(line, delayEnded);
                break;
            case Step::Control:
                port.writeByte(Register(line, kLptControlOffset), value);
                NoteChange(line, delayEnded);
                break;
            case Step::SampleStatus: sampled = port.readByte(Register(line, kLptStatusOffset)); break;
            case Step::SampleData: sampled = port.readByte(Register(line, kLptDataOffset)); break;
        }
        delayEnded = kLptNoTime;
    }
    return sampled;
}

constexpr uint8_t kLineBit = 0x80;

}  // namespace

int64_t LptPacing::DateChange(int64_t before, int64_t after) {
    if (before != kLptNoTime) {
        // Unsigned, as the counter wraps; a reading that went backwards
        // measures nothing.
        const int64_t took = static_cast<int64_t>(static_cast<uint64_t>(after) - static_cast<uint64_t>(before));
        if (took >= 0) {
            if (took < shortestAccess) shortestAccess = took;
            if (seen < kTrustedAfter) ++seen;
        }
    }
    if (seen < kTrustedAfter || shortestAccess <= 1) return after;
    return static_cast<int64_t>(static_cast<uint64_t>(after) - static_cast<uint64_t>(shortestAccess - 1));
}

LptWiring LptWiringOf(int cableType) {
    switch (cableType) {
        case 2: return LptWiring::ControlClock;
        case 3: return LptWiring::Bidirectional;
        default: return LptWiring::Default;
    }
}

LptLine LptLineOf(int32_t ioBase, int cableType) { return {&LptRawPortAccess, ioBase, LptWiringOf(cableType)}; }

void LptWriteBit(LptLine& line, int bit) { Play(WiringOf(line).write, line, bit != 0); }

uint8_t LptReadBit(LptLine& line) { return Play(WiringOf(line).read, line, true) & kLineBit; }
