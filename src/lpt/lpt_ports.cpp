#include "lpt/lpt_ports.h"

#include "lpt/kernel_port_access.h"
#include "lpt/port_allow_list.h"
#include "platform/counter.h"
#include "platform/lpt_discovery.h"
#include "platform/parport_device.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::array<LptPortRow, kLptPortCount> AbsentTable() {
    std::array<LptPortRow, kLptPortCount> table{};
    for (LptPortRow& row : table) {
        for (LptSlot& slot : row) slot = LptSlot{kLptAbsent, kLptAbsent, kLptAbsent};
    }
    return table;
}

constexpr int64_t kMicrosecondsPerSecond = 1000000;
constexpr int kNamePrefixLength = 3;  // "LPT"
// Beyond any port number, so a long run of digits can't overflow the reading.
constexpr long kNumberCeiling = 1000000;

bool lptInitDone = false;
bool kernelNodesPresent = false;
bool rawPortsRecorded = false;
int64_t counterFrequency = 0;  // ticks per second, as calibration found it

// What discovery learned of each port beyond its base.
struct PortPath {
    bool kernel = false;      // lent by the kernel's device
    bool nodeFailed = false;  // its device exists but could not be opened
    uint32_t ecr = 0;         // raw port I/O: the extended control register, 0 for none
};
std::array<PortPath, kLptPortCount> paths;

// The notes kept; one that no longer fits is left out.
constexpr size_t kMaxNotes = 48;
struct KeptNote {
    LptAccessNote note;
    bool lasting;
};
std::array<KeptNote, kMaxNotes> notes;
size_t noteCount = 0;

bool InRange(int lpt) { return lpt >= 1 && lpt <= kLptPortCount; }

// atoi's reading without its undefined overflow: the digits saturate far
// above the highest port number instead.
long ReadDecimal(const char* text) {
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long value = 0;
    while (std::isdigit(static_cast<unsigned char>(*text))) {
        if (value < kNumberCeiling) value = value * 10 + (*text - '0');
        ++text;
    }
    return negative ? -value : value;
}

// A port the kernel lends through its device is never taken by raw port
// I/O behind its back; any other the system reports with a base of its own
// is, where the process has the privilege (a /dev/parportN that can't be
// opened leaves that way open).
void RecordPort(int lpt, uint32_t ioBase, uint32_t ecr) {
    if (!InRange(lpt) || paths[lpt - 1].kernel) return;
    // A later device with the same number replaces the earlier base.
    for (LptSlot& slot : LptPortTable[lpt - 1]) slot.ioBase = static_cast<int32_t>(ioBase);
    AllowParallelPort(ioBase, ecr);
    paths[lpt - 1].ecr = ecr;
    rawPortsRecorded = true;
}

// A kernel device is reached through the kernel alone: its registers never
// join the raw allow list, and a port without an I/O base of its own (a USB
// adapter) is as usable as any.
void RecordKernelPort(int lpt, int device, uint32_t ioBase) {
    if (!InRange(lpt)) return;
    for (LptSlot& slot : LptPortTable[lpt - 1]) slot.ioBase = static_cast<int32_t>(ioBase);
    LptBindKernelPort(lpt, device, ioBase);
    paths[lpt - 1].kernel = true;
}

// A device passed over at discovery: device N is LPT(N+1).
void NoteDevice(int device, const char* subject, const char* text) {
    if (InRange(device + 1)) paths[device].nodeFailed = true;
    LptNote(device + 1, subject, text, true);
}

// Which way each port found is reached, and why.
void NotePaths() {
    for (int lpt = 1; lpt <= kLptPortCount; ++lpt) {
        if (!LptPortPresent(lpt)) continue;
        const PortPath& path = paths[lpt - 1];
        char subject[8], text[192], ecr[48] = "no extended control register";
        std::snprintf(subject, sizeof subject, "LPT%d", lpt);
        if (path.kernel) {
            std::snprintf(text, sizeof text, "LPT%d is reached through /dev/parport%d (the kernel's ppdev)", lpt,
                          lpt - 1);
        } else {
            if (path.ecr != 0) std::snprintf(ecr, sizeof ecr, "extended control register at 0x%X", path.ecr);
            std::snprintf(text, sizeof text, "LPT%d is reached by direct port I/O at 0x%X (%s)%s", lpt,
                          static_cast<unsigned>(LptPortTable[lpt - 1][0].ioBase), ecr,
                          path.nodeFailed           ? ": its /dev/parport device can't be opened"
                          : kernelNodesPresent      ? ""
                                                    : ": the system has no /dev/parport device (modprobe ppdev)");
        }
        LptNote(lpt, subject, text, true);
    }
}

// The first tick of a wait may be all but over when the wait starts, so a
// wait of whole ticks is one tick longer than a microsecond rounded up: never
// shorter than asked, at most one tick more than needed. A counter slower
// than 1 MHz waits two ticks; one that reports no frequency can't be paced
// and doesn't wait.
uint32_t TicksPerDelay(int64_t frequency) {
    if (frequency <= 0) return 0;
    const int64_t ticks = (frequency + kMicrosecondsPerSecond - 1) / kMicrosecondsPerSecond + 1;
    return static_cast<uint32_t>(ticks);
}

}  // namespace

std::array<LptPortRow, kLptPortCount> LptPortTable = AbsentTable();
uint32_t ticksPerMicrosecond = 0;

int LptPortNumberFromName(const char* portName) {
    if (portName == nullptr) return 0;
    static constexpr char kPrefix[] = "LPT";
    for (int i = 0; i < kNamePrefixLength; ++i) {
        if (std::toupper(static_cast<unsigned char>(portName[i])) != kPrefix[i]) return 0;
    }
    if (portName[kNamePrefixLength] == '\0') return 0;
    const long n = ReadDecimal(portName + kNamePrefixLength);
    return n >= 1 && n <= kLptPortCount ? static_cast<int>(n) : 0;
}

bool LptPortPresent(int lpt) { return InRange(lpt) && LptPortTable[lpt - 1][0].ioBase != kLptAbsent; }

uint32_t LptInit() {
    if (!lptInitDone) {
        LptPortTable = AbsentTable();
        kernelNodesPresent = platform::DiscoverParportDevices(LptPortNumberFromName, RecordKernelPort, NoteDevice);
        platform::DiscoverParallelPorts(LptPortNumberFromName, RecordPort);
        bool any = false;
        for (int lpt = 1; lpt <= kLptPortCount; ++lpt) any = any || LptPortPresent(lpt);
        if (!any && !kernelNodesPresent) {
            LptNote(0, "LPT", "no parallel port found: no kernel parallel-port device (on Linux /dev/parport*, "
                    "from the ppdev module: modprobe ppdev) and no port for direct port I/O", true);
        }
        NotePaths();
        counterFrequency = platform::CounterFrequency();
        ticksPerMicrosecond = TicksPerDelay(counterFrequency);
        lptInitDone = true;
    }
    uint32_t map = 0;
    for (int lpt = 1; lpt <= kLptPortCount; ++lpt) {
        if (LptPortPresent(lpt)) map |= 1u << (lpt - 1);
    }
    return map;
}

void LptNote(int lpt, const char* subject, const char* text, bool lasting) {
    if (text == nullptr || *text == '\0' || noteCount == kMaxNotes) return;
    for (size_t i = 0; i < noteCount; ++i) {
        if (notes[i].note.lpt == lpt && std::strcmp(notes[i].note.text, text) == 0) return;
    }
    KeptNote& kept = notes[noteCount++];
    kept.note.lpt = lpt;
    std::snprintf(kept.note.subject, sizeof kept.note.subject, "%s", subject != nullptr ? subject : "");
    std::snprintf(kept.note.text, sizeof kept.note.text, "%s", text);
    kept.lasting = lasting;
}

void LptForgetRunNotes() {
    size_t kept = 0;
    for (size_t i = 0; i < noteCount; ++i) {
        if (notes[i].lasting) notes[kept++] = notes[i];
    }
    noteCount = kept;
}

size_t LptAccessNoteCount() { return noteCount; }

const LptAccessNote* LptAccessNoteAt(size_t i) { return i < noteCount ? &notes[i].note : nullptr; }

bool LptKernelDevicesPresent() { return kernelNodesPresent; }

bool LptRawAccessPossible() { return rawPortsRecorded || !kernelNodesPresent; }

uint32_t LptEcrAddress(int lpt) { return InRange(lpt) && !paths[lpt - 1].kernel ? paths[lpt - 1].ecr : 0; }

namespace {

// True once `now` is `ticks` or more after `start`, counted on the unsigned
// difference: a counter that wraps (or starts negative) still waits its
// full count, and a reading that went back waits on.
bool Elapsed(int64_t start, int64_t now, int64_t ticks) {
    return static_cast<int64_t>(static_cast<uint64_t>(now) - static_cast<uint64_t>(start)) >= ticks;
}

// Waits until `ticks` have passed since `start`; returns the reading that
// ended the wait, `latest` itself when that one (kLptNoTime: none) already
// shows the time up.
int64_t WaitTicksFrom(int64_t start, int64_t ticks, int64_t latest = kLptNoTime) {
    if (latest != kLptNoTime && Elapsed(start, latest, ticks)) return latest;
    for (;;) {
        const int64_t now = platform::CounterNow();
        if (Elapsed(start, now, ticks)) return now;
    }
}

// A microsecond in 1/kLptSubTicks of a tick, times 10^6 (exact).
int64_t MicrosecondScaled() { return counterFrequency * kLptSubTicks; }

// Whole ticks a wait from the reading after a change must count when the
// accesses around it are known to take `credit` of the microsecond: the
// rest of it, rounded up, and one tick for the rounding of the two readings
// (so no credit gives the whole delay).
int64_t TicksLeft(int64_t credit) {
    if (credit <= 0 || counterFrequency <= 0) return ticksPerMicrosecond;
    if (LptCoversMicrosecond(credit)) return 0;
    const int64_t left = MicrosecondScaled() - credit * kMicrosecondsPerSecond;
    const int64_t scale = kMicrosecondsPerSecond * kLptSubTicks;
    return 1 + (left + scale - 1) / scale;
}

}  // namespace

void LptDelay() { WaitTicksFrom(platform::CounterNow(), ticksPerMicrosecond); }

int64_t LptChangeTime() { return ticksPerMicrosecond == 0 ? kLptNoTime : platform::CounterNow(); }

bool LptCoversMicrosecond(int64_t credit) {
    if (counterFrequency <= 0 || credit <= 0) return false;
    // Compared in the credit's own unit first, so the product can't overflow.
    const int64_t microsecond = (MicrosecondScaled() + kMicrosecondsPerSecond - 1) / kMicrosecondsPerSecond;
    return credit >= microsecond;
}

int64_t LptDelaySince(int64_t changedAt, int64_t latest, int64_t credit) {
    if (changedAt == kLptNoTime) return WaitTicksFrom(platform::CounterNow(), ticksPerMicrosecond);
    return WaitTicksFrom(changedAt, TicksLeft(credit), latest);
}
