#include "lpt/lpt_line.h"

#include "lpt/lpt_delay.h"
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

LptAccessKind KindOf(Step step) {
    switch (step) {
        case Step::Data: return LptAccessKind::DataWrite;
        case Step::Control: return LptAccessKind::ControlWrite;
        default: return LptAccessKind::Read;
    }
}

uint16_t AddressOf(const LptLine& line, Step step) {
    switch (step) {
        case Step::Data:
        case Step::SampleData: return Register(line, kLptDataOffset);
        case Step::Control: return Register(line, kLptControlOffset);
        default: return Register(line, kLptStatusOffset);
    }
}

bool Paced(const LptLine& line) { return line.pacing != nullptr && line.access->landsAtFixedPoint; }

// One access of the step's kind; a write writes `value`.
uint8_t Access(const LptLine& line, Step step, uint8_t value) {
    const uint16_t address = AddressOf(line, step);
    if (step == Step::Data || step == Step::Control) {
        line.access->writeByte(address, value);
        return 0;
    }
    return line.access->readByte(address);
}

// The wait before a delayed access of `next`. Straight after the change,
// with the accesses on either side known to cover the microsecond, there is
// nothing to wait for; otherwise the wait counts ticks from the change's
// reading, the credit less a reading for where within their calls the two
// readings took their counts.
void Wait(LptLine& line, LptAccessKind next) {
    int64_t credit = 0;
    if (Paced(line) && line.changedAt != kLptNoTime) {
        credit = line.pacing->Credit(line.changeKind, line.changeCredited, next);
        if (!line.readSinceChange && LptCoversMicrosecond(credit)) return;
        credit -= line.pacing->reading;
    }
    line.readAt = LptDelaySince(line.changedAt, line.readAt, credit);
    line.readSinceChange = true;
}

// Times a batch of accesses of the step's kind, each the same write again
// (which changes no line) or another sample, with a reading after each; and
// first, once, the readings themselves.
void TimeBatch(LptLine& line, Step step, uint8_t value) {
    LptPacing& pacing = *line.pacing;
    if (!pacing.readingTimed) {
        int64_t readings[LptPacing::kReadings];
        for (int64_t& r : readings) r = LptChangeTime();
        pacing.TakeReadings(readings, LptPacing::kReadings);
    }
    int64_t readings[LptPacing::kBatch + 1];
    readings[0] = LptChangeTime();
    for (int i = 1; i <= LptPacing::kBatch; ++i) {
        Access(line, step, value);
        readings[i] = LptChangeTime();
    }
    pacing.TakeBatch(KindOf(step), readings, LptPacing::kBatch);
    line.readAt = readings[LptPacing::kBatch];
    line.readSinceChange = true;
}

// Takes the reading after an access made with `before` the latest reading,
// learns its span, and dates the change a write made by that reading.
void NoteAccess(LptLine& line, Step step, uint8_t value, int64_t before) {
    const int64_t after = LptChangeTime();
    if (after == kLptNoTime) return;  // no frequency: nothing is paced
    const LptAccessKind kind = KindOf(step);
    bool clean = false;
    if (Paced(line) && before != kLptNoTime) {
        clean = line.pacing->Learn(kind, LptTicksBetween(before, after));
    }
    line.readAt = after;
    line.readSinceChange = true;
    if (kind != LptAccessKind::Read) {
        line.changedAt = after;
        line.changeKind = kind;
        line.changeCredited = clean;
        line.readSinceChange = false;
    }
    if (Paced(line) && !line.pacing->kinds[static_cast<int>(kind)].timed) TimeBatch(line, step, value);
}

// Plays one sequence; returns the sample (0 when there is none).
uint8_t Play(const Sequence& sequence, LptLine& line, bool one) {
    uint8_t sampled = 0;
    bool delayed = false;
    for (const LineStep& s : sequence) {
        const uint8_t value = one ? s.ifOne : s.ifZero;
        if (s.step == Step::End) break;
        // A new line object (one per operation) knows no earlier change,
        // so its first delay is counted in full from now.
        if (s.step == Step::Delay) {
            delayed = true;
            continue;
        }
        if (delayed) Wait(line, KindOf(s.step));
        delayed = false;
        const int64_t before = line.readAt;
        const uint8_t got = Access(line, s.step, value);
        if (s.step == Step::SampleStatus || s.step == Step::SampleData) sampled = got;
        NoteAccess(line, s.step, value, before);
    }
    return sampled;
}

constexpr uint8_t kLineBit = 0x80;

}  // namespace

// How much longer than its kind's shortest an access may take and still
// count as not held up: the readings' rounding and where within their calls
// they took their counts, and a share of the kind's cost for the code and
// the bus around the access, which never run to the nanosecond.
int64_t LptPacing::CleanMargin(const LptAccessRecord& record) const {
    return 1 + (2 * reading + record.cost / kCostShare + kLptSubTicks - 1) / kLptSubTicks;
}

bool LptPacing::Learn(LptAccessKind kind, int64_t span) {
    if (span < 0) return false;  // a reading that went backwards measures nothing
    LptAccessRecord& record = kinds[static_cast<int>(kind)];
    if (span < record.shortest) record.shortest = span;
    // An access shorter than its kind's batch showed, beyond what rounding
    // and the readings explain: the kind's cost is not what the batch said,
    // and from now on only what this span proves counts.
    if ((span + 1) * kLptSubTicks + reading < record.cost) {
        const int64_t proven = (span - 1) * kLptSubTicks - reading;
        record.cost = proven > 0 ? proven : 0;
    }
    return span <= record.shortest + CleanMargin(record);
}

void LptPacing::TakeReadings(const int64_t* readings, int count) {
    readingTimed = true;
    if (count < 3) return;
    // count readings span count - 1 of them, less up to one for where within
    // its call each end reading took its count; rounding adds up to a tick.
    const int64_t ticks = LptTicksBetween(readings[0], readings[count - 1]);
    if (ticks < 0) return;
    reading = ((ticks + 1) * kLptSubTicks + count - 3) / (count - 2);
}

void LptPacing::TakeBatch(LptAccessKind kind, const int64_t* readings, int count) {
    LptAccessRecord& record = kinds[static_cast<int>(kind)];
    record.timed = true;
    int64_t spans[kBatch];
    if (count > kBatch) count = kBatch;
    for (int i = 0; i < count; ++i) {
        spans[i] = LptTicksBetween(readings[i], readings[i + 1]);
        if (spans[i] >= 0 && spans[i] < record.shortest) record.shortest = spans[i];
    }
    // The longest run of spans that no hold-up lengthened: their sum is
    // known to a tick, so each to a fraction of one.
    int bestFrom = 0, bestLength = 0;
    for (int from = 0, length = 0, i = 0; i < count; ++i) {
        const bool clean = spans[i] >= 0 && spans[i] <= record.shortest + CleanMargin(record);
        length = clean ? length + 1 : 0;
        if (!clean) from = i + 1;
        if (length > bestLength) bestFrom = from, bestLength = length;
    }
    if (bestLength < kMinRun) return;
    const int64_t ticks = LptTicksBetween(readings[bestFrom], readings[bestFrom + bestLength]);
    // Less a tick for the rounding and a reading for where the end readings
    // took their counts; never more than the shortest single span allows.
    const int64_t cost = ((ticks - 1) * kLptSubTicks - reading) / bestLength;
    const int64_t ceiling = (record.shortest + 1) * kLptSubTicks + reading;
    record.cost = cost < 0 ? 0 : cost < ceiling ? cost : ceiling;
}

int64_t LptPacing::Credit(LptAccessKind changed, bool credited, LptAccessKind next) const {
    if (!credited) return 0;
    const int64_t a = kinds[static_cast<int>(changed)].cost, b = kinds[static_cast<int>(next)].cost;
    return a < b ? a : b;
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
