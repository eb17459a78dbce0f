#include "lpt/lpt_ports.h"

#include "lpt/kernel_port_access.h"
#include "lpt/port_allow_list.h"
#include "platform/counter.h"
#include "platform/lpt_discovery.h"
#include "platform/parport_device.h"

#include <cctype>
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
int64_t counterFrequency = 0;  // ticks per second, as calibration found it
bool kernelDevicesPresent = false;

// A few lines of reasons; one that no longer fits is left out.
char accessNotes[1024] = "";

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

void RecordPort(int lpt, uint32_t ioBase) {
    if (lpt < 1 || lpt > kLptPortCount) return;
    // A later device with the same number replaces the earlier base.
    for (LptSlot& slot : LptPortTable[lpt - 1]) slot.ioBase = static_cast<int32_t>(ioBase);
    AllowParallelPort(ioBase);
}

// A kernel device is reached through the kernel alone: its registers never
// join the raw allow list, and a port without an I/O base of its own (a USB
// adapter) is as usable as any.
void RecordKernelPort(int lpt, int device, uint32_t ioBase) {
    if (lpt < 1 || lpt > kLptPortCount) return;
    for (LptSlot& slot : LptPortTable[lpt - 1]) slot.ioBase = static_cast<int32_t>(ioBase);
    LptBindKernelPort(lpt, device, ioBase);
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

bool LptPortPresent(int lpt) {
    return lpt >= 1 && lpt <= kLptPortCount && LptPortTable[lpt - 1][0].ioBase != kLptAbsent;
}

uint32_t LptInit() {
    if (!lptInitDone) {
        LptPortTable = AbsentTable();
        // Raw port I/O only where the system lends no port through its own
        // driver: where it does, a port it won't lend is not taken behind
        // its back.
        const bool kernelDevices =
            platform::DiscoverParportDevices(LptPortNumberFromName, RecordKernelPort, LptNoteAccessProblem);
        if (!kernelDevices) platform::DiscoverParallelPorts(LptPortNumberFromName, RecordPort);
        kernelDevicesPresent = kernelDevices;
        bool any = false;
        for (int lpt = 1; lpt <= kLptPortCount; ++lpt) any = any || LptPortPresent(lpt);
        if (!any && !kernelDevices) {
            LptNoteAccessProblem("no parallel port found: no kernel parallel-port device (on Linux /dev/parport*, "
                                 "from the ppdev module: modprobe ppdev) and no port for direct port I/O");
        }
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

void LptNoteAccessProblem(const char* text) {
    if (text == nullptr || *text == '\0' || std::strstr(accessNotes, text) != nullptr) return;
    const size_t used = std::strlen(accessNotes), length = std::strlen(text);
    if (used + length + 2 > sizeof accessNotes) return;
    std::memcpy(accessNotes + used, text, length);
    accessNotes[used + length] = '\n';
    accessNotes[used + length + 1] = '\0';
}

const char* LptAccessNotes() { return accessNotes; }

bool LptKernelDevicesPresent() { return kernelDevicesPresent; }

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
