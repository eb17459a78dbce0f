#include "emu/lpt/emu_port.h"

#include "emu/clock.h"
#include "platform/lpt_discovery.h"
#include "platform/port_io.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace emu {

namespace {

constexpr uint8_t kBit7 = 0x80;
constexpr uint8_t kClockBit = 0x40;           // data bit 6: MDC of the default and bidirectional cables
constexpr uint8_t kControlClockBit = 0x08;    // control bit 3: MDC of the control-clock cable
constexpr uint8_t kDirectionInBit = 0x20;     // control bit 5: data lines turned to input
constexpr uint8_t kPulledUp = 0x7F;           // lines nobody drives read high

constexpr int64_t kMicrosecondPicos = 1000000;

// Where the virtual clock stands: the continuous time in picoseconds, or, on
// a counter that steps per reading, its next value in ticks.
int64_t Moment() {
    const VirtualClock& c = Clock();
    return c.picosPerRead > 0 ? c.picos : c.counter;
}

// True when at least a microsecond lies between two moments.
bool AMicrosecondApart(int64_t from, int64_t to) {
    const VirtualClock& c = Clock();
    if (c.picosPerRead > 0) return to - from >= kMicrosecondPicos;
    return c.frequency > 0 && (to - from) * 1000000 >= c.frequency;
}

void AppendHex(std::string& out, const char* name, char sep, uint8_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%c%02X", name, sep, value);
    if (!out.empty()) out += ' ';
    out += text;
}

}  // namespace

EmuParallelPort::EmuParallelPort(uint16_t ioBase, Cable wiring)
    : EmuParallelPort(ioBase, wiring, static_cast<uint16_t>(ioBase + kEcr)) {}

EmuParallelPort::EmuParallelPort(uint16_t ioBase, Cable wiring, uint16_t ecrAt)
    : base(ioBase), cable(wiring), ecrAddress(ecrAt) {
    ClearTrace();
}

bool EmuParallelPort::Owns(uint16_t address) const {
    return address == base + kData || address == base + kStatus || address == base + kControl ||
           (ecrAddress != 0 && address == ecrAddress);
}

uint16_t EmuParallelPort::OffsetOf(uint16_t address) const {
    if (ecrAddress != 0 && address == ecrAddress) return kEcr;
    return static_cast<uint16_t>(address - base);
}

bool EmuParallelPort::DataLinesIn() const {
    return cable == Cable::Bidirectional && (control & kDirectionInBit) != 0;
}

bool EmuParallelPort::Mdc() const {
    if (cable == Cable::ControlClock) return (control & kControlClockBit) != 0;
    if (DataLinesIn()) return true;  // pulled up while the port listens
    return (data & kClockBit) != 0;
}

// True releases the line (a 1); false pulls it low.
bool EmuParallelPort::HostDrive() const {
    if (cable == Cable::Bidirectional) return DataLinesIn() || (data & kBit7) != 0;
    return (data & kBit7) == 0;  // the other two cables invert data bit 7
}

int64_t EmuParallelPort::CyclePicos(bool read, uint16_t offset) const {
    if (read) return readPicos >= 0 ? readPicos : accessPicos;
    if (offset == kControl) return controlPicos >= 0 ? controlPicos : accessPicos;
    return accessPicos;
}

// Up to the moment the access reaches its register.
void EmuParallelPort::BeginAccess(bool read, uint16_t offset) {
    NoteDelay();
    ++accesses_;
    cyclePicos_ = CyclePicos(read, offset);
    if (heldUpEvery != 0 && accesses_ % heldUpEvery == 0) {
        PassTime(heldUpPicos);
        if (heldUpCyclePicos >= 0) cyclePicos_ = heldUpCyclePicos;
        busyPicos += heldUpPicos;
    }
    busyPicos += cyclePicos_;
    cycleStart_ = BusCycleStart();
    if (!landsAtStart) BusCycleEnd(cycleStart_, cyclePicos_);
}

// From that moment to the access's return.
void EmuParallelPort::EndAccess() {
    if (landsAtStart) BusCycleEnd(cycleStart_, cyclePicos_);
    lastAccessEnd_ = Moment();
}

uint8_t EmuParallelPort::Read(uint16_t address) {
    const uint16_t offset = OffsetOf(address);
    BeginAccess(true, offset);
    uint8_t value = 0xFF;
    if (faults.Next()) {
        ++lostAccesses;
    } else if (offset == kData) {
        value = DataLinesIn() ? static_cast<uint8_t>((Line() ? kBit7 : 0) | kPulledUp) : data;
    } else if (offset == kStatus) {
        // The two status-reading cables bring the line back on bit 7 as
        // software reads it (their inverter cancels the port's own).
        value = cable == Cable::Bidirectional ? kPulledUp : static_cast<uint8_t>((Line() ? kBit7 : 0) | kPulledUp);
    } else if (offset == kControl) {
        value = control;
    } else {
        value = ecr;
    }
    trace_.push_back({PortEvent::Read, offset, value, Clock().picos});
    EndAccess();
    return value;
}

void EmuParallelPort::Write(uint16_t address, uint8_t value) {
    const uint16_t offset = OffsetOf(address);
    BeginAccess(false, offset);
    trace_.push_back({PortEvent::Write, offset, value, Clock().picos});
    if (faults.Next()) {
        ++lostAccesses;
    } else {
        const bool mdcBefore = Mdc();
        if (offset == kData) {
            data = value;
        } else if (offset == kControl) {
            control = value;
        } else if (offset == kEcr) {
            ecr = value;
        }
        Settle(mdcBefore);
    }
    EndAccess();
}

void EmuParallelPort::Settle(bool mdcBefore) {
    NoteLevels();
    if (!mdcBefore && Mdc()) {
        slave.RisingEdge(Line());
        NoteLevels();  // the slave may drive a new level after the edge
    }
}

void EmuParallelPort::NoteLevels() {
    const LineLevels now{Mdc(), Line(), Clock().picos};
    if (levels_.empty() || !(levels_.back() == now)) levels_.push_back(now);
}

void EmuParallelPort::NoteDelay() {
    if (AMicrosecondApart(lastAccessEnd_, Moment())) trace_.push_back({PortEvent::Delay, 0, 0, Clock().picos});
}

std::string EmuParallelPort::TraceText() {
    std::string out;
    for (const PortEvent& e : trace_) {
        if (e.kind == PortEvent::Delay) {
            out += out.empty() ? "delay" : " delay";
            continue;
        }
        const char* name = e.offset == kData ? "data" : e.offset == kStatus ? "status" : e.offset == kControl ? "ctrl" : "ecr";
        AppendHex(out, name, e.kind == PortEvent::Write ? '=' : '?', e.value);
    }
    return out;
}

void EmuParallelPort::ClearTrace() {
    trace_.clear();
    levels_.clear();
    lastAccessEnd_ = Moment();
    NoteLevels();
}

std::string EmuParallelPort::LevelsCsv() const {
    std::string out = "mdc,mdio\n";
    for (const LineLevels& l : levels_) {
        out += l.mdc ? '1' : '0';
        out += ',';
        out += l.mdio ? '1' : '0';
        out += '\n';
    }
    return out;
}

EmuParallelPort& EmuLpt::AddPort(const std::string& portName, uint16_t base, Cable cable) {
    return AddPort(portName, base, cable, static_cast<uint16_t>(base + EmuParallelPort::kEcr));
}

EmuParallelPort& EmuLpt::AddPort(const std::string& portName, uint16_t base, Cable cable, uint16_t ecrAddress) {
    devices.push_back({portName, base, true});
    devices.back().ecrAddress = ecrAddress;
    ports.push_back(std::make_unique<EmuParallelPort>(base, cable, ecrAddress));
    return *ports.back();
}

// Never destroyed: the library's detach, which runs among the static
// destructors, still releases ports through the emulated kernel.
EmuLpt& Lpt() {
    static EmuLpt& lpt = *[] {
        auto* l = new EmuLpt;
        const char* access = std::getenv("QX_EMU_LPT_ACCESS");
        l->kernelDevices = access != nullptr && std::strcmp(access, "ppdev") == 0;
        return l;
    }();
    return lpt;
}

}  // namespace emu

namespace platform {

namespace {
emu::EmuParallelPort* PortAt(uint16_t address) {
    emu::EmuLpt& lpt = emu::Lpt();
    if (!lpt.accessEnabled) return nullptr;
    for (auto& port : lpt.ports) {
        if (port->Owns(address)) return port.get();
    }
    return nullptr;
}
}  // namespace

bool EnablePortAccess(const PortRange* ranges, unsigned count) {
    emu::EmuLpt& lpt = emu::Lpt();
    ++lpt.enableCalls;
    lpt.grantedRanges.clear();
    for (unsigned i = 0; i < count; ++i) lpt.grantedRanges.emplace_back(ranges[i].first, ranges[i].count);
    lpt.accessEnabled = lpt.accessGranted;
    return lpt.accessEnabled;
}

PortAccessRefusal PortAccessRefusalReason() {
    const emu::EmuLpt& lpt = emu::Lpt();
    return lpt.enableCalls == 0 || lpt.accessEnabled ? PortAccessRefusal::kNone : lpt.refusal;
}

void DisablePortAccess() {
    ++emu::Lpt().disableCalls;
    emu::Lpt().accessEnabled = false;
}

uint8_t PortReadByte(uint16_t address) {
    if (emu::EmuParallelPort* port = PortAt(address)) return port->Read(address);
    ++emu::Lpt().strayAccesses;
    return 0xFF;
}

void PortWriteByte(uint16_t address, uint8_t value) {
    if (emu::EmuParallelPort* port = PortAt(address)) return port->Write(address, value);
    ++emu::Lpt().strayAccesses;
}

void DiscoverParallelPorts(LptNameFilter acceptName, LptPortSink record) {
    emu::EmuLpt& lpt = emu::Lpt();
    ++lpt.discoveryRuns;
    for (const emu::EmuLptDevice& device : lpt.devices) {
        const int n = acceptName(device.portName.c_str());
        if (n == 0 || !device.hasIoResource) continue;
        record(n, device.ioBase, device.ecrAddress);
    }
}

}  // namespace platform
