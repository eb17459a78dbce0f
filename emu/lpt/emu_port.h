// The emulated parallel port and adapter cable behind platform/port_io.h and
// platform/lpt_discovery.h.
//
// A port has the four registers the back end touches (data, status, control
// and the ECP extended control register at + 0x402). Its cable turns the
// register bytes into MDC and the host's MDIO drive, as the cable's wiring
// has them, and brings the wired-AND line back into status bit 7 or data
// bit 7. Each rising MDC edge is handed to an MdioSlave. Every access and every
// wait between accesses goes into a trace; every change of the two lines
// goes into a level log that can be written as a logic-analyser CSV.
//
// An access may be given a bus-cycle time, as an ISA-attached port takes
// about a microsecond per in or out: the register takes the value (or gives
// its sample) at the end of that time, where a real port latches it, or at
// its start (`landsAtStart`). Trace entries and level changes carry the continuous time of
// the virtual clock at that moment, so gaps on the wire can be measured.
#pragma once

#include "emu/fault.h"
#include "emu/lpt/mdio_slave.h"
#include "platform/port_io.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace emu {

// The wirings an adapter cable can have; the numbers are the cable types that
// select them on the host side.
enum class Cable : int { Default = 1, ControlClock = 2, Bidirectional = 3 };

// One entry of a port's trace: a register access, or a delay: a microsecond
// or more of the virtual clock between the end of one access (or the start
// of the trace) and the start of the next, counted once however long. On a
// counter that steps per reading that is exactly where the line waited; with
// a bus-cycle time, part of a wait may already have gone by in an access.
struct PortEvent {
    enum Kind { Delay, Write, Read } kind;
    uint16_t offset;  // register offset from the base: 0, 1, 2 or 0x402
    uint8_t value;    // written, or returned
    int64_t picos;    // when the register took the value (0 unless the clock runs on continuous time)
};

// The two lines at one moment.
struct LineLevels {
    bool mdc;
    bool mdio;
    int64_t picos = 0;  // when they took these levels, as PortEvent::picos
    bool operator==(const LineLevels& o) const { return mdc == o.mdc && mdio == o.mdio; }
};

class EmuParallelPort {
public:
    static constexpr uint16_t kData = 0, kStatus = 1, kControl = 2, kEcr = 0x402;

    // The extended control register at base + 0x402, as on an ISA ECP
    // port, or at `ecrAddress` (0: the port has none).
    EmuParallelPort(uint16_t base, Cable cable);
    EmuParallelPort(uint16_t base, Cable cable, uint16_t ecrAddress);

    bool Owns(uint16_t address) const;
    uint8_t Read(uint16_t address);
    void Write(uint16_t address, uint8_t value);

    // Accesses and delays since the last ClearTrace.
    const std::vector<PortEvent>& Trace() const { return trace_; }
    // The trace as text, one token per event: "delay", "data=3F", "ctrl=0C",
    // "ecr=20", "status?80", "data?FF".
    std::string TraceText();
    void ClearTrace();

    // The levels at ClearTrace, then one entry per change of either line.
    const std::vector<LineLevels>& Levels() const { return levels_; }
    // Header "mdc,mdio", then one "0,1" row per entry of Levels.
    std::string LevelsCsv() const;

    const uint16_t base;
    Cable cable;
    const uint16_t ecrAddress;
    MdioSlave slave;
    // Fails the k-th access from now on: a write is lost, a read gives 0xFF.
    FaultCounter faults;
    unsigned lostAccesses = 0;
    // The time each access takes (one emu bus cycle): accessPicos for data
    // and ECR writes and for every kind left at -1, readPicos for a read,
    // controlPicos for a control write, as an LPC status read need not cost
    // what a write costs. Every heldUpEvery-th access from the port's
    // creation is held up by heldUpPicos more before its cycle begins (an
    // interrupt between a counter reading and the port instruction, a bus
    // busy with another cycle), and its cycle then lasts heldUpCyclePicos
    // when that is not -1 (the bus has the cycle's set-up done by then).
    int64_t accessPicos = 0;
    int64_t readPicos = -1;
    int64_t controlPicos = -1;
    unsigned heldUpEvery = 0;
    int64_t heldUpPicos = 0;
    int64_t heldUpCyclePicos = -1;
    // Where in its access time a write reaches the wire (and a read takes
    // its sample): at the end (false), or as the access begins, its bus
    // cycle still to run (true). A hold-up always comes before.
    bool landsAtStart = false;
    // The time the port's accesses have taken, hold-ups included: what no
    // sequence of them can take less than.
    int64_t busyPicos = 0;

    uint8_t data = 0xFF;
    uint8_t control = 0x0C;
    uint8_t ecr = 0x00;

private:
    uint16_t OffsetOf(uint16_t address) const;
    bool DataLinesIn() const;
    bool Mdc() const;
    bool HostDrive() const;
    bool Line() const { return HostDrive() && slave.Drive(); }
    void Settle(bool mdcBefore);
    void NoteLevels();
    void NoteDelay();
    int64_t CyclePicos(bool read, uint16_t offset) const;
    void BeginAccess(bool read, uint16_t offset);
    void EndAccess();

    std::vector<PortEvent> trace_;
    std::vector<LineLevels> levels_;
    int64_t lastAccessEnd_ = 0;
    int64_t cycleStart_ = 0;
    int64_t cyclePicos_ = 0;
    uint64_t accesses_ = 0;
};

// A device that discovery offers: its port name and, when it has one, the
// base of its I/O resource and the address of its extended control register
// (0: none). Where the emulated kernel lends ports, a device named LPTn is
// also its /dev/parport(n-1), whose open can be made to fail with an errno
// (EACCES; ENXIO for a node without ppdev behind it), and whose port another
// driver can hold (the printer driver lp registers with every port it
// finds): an exclusive claim then fails with ENXIO, as the kernel's does.
struct EmuLptDevice {
    std::string portName;
    uint32_t ioBase;
    bool hasIoResource = true;
    int openError = 0;
    int claimError = 0;  // any other refusal of the claim
    uint32_t ecrAddress = 0;
    bool heldByDriver = false;
};

// What the emulated kernel's parallel-port devices were asked.
struct EmuKernelCalls {
    unsigned opens = 0;
    unsigned closes = 0;
    unsigned claims = 0;
    unsigned releases = 0;
    uint64_t ioctls = 0;  // every request, the refused ones included
    int openNow = 0;      // descriptors open at this moment
    bool log = true;
    // One token per request: "EXCL", "CLAIM", "RELEASE", "WDATA=3F",
    // "WCONTROL=0C", "RSTATUS", "RDATA", "DATADIR=1", "SETMODE=BYTE"; a
    // refused one carries "!" and the errno's name ("CLAIM!ENXIO").
    std::vector<std::string> requests;
    // What the kernel's log would show, line by line ("parport0: cannot
    // grant exclusive access for device ppdev0").
    std::vector<std::string> messages;
    // The process that makes the calls (getpid): a test that sets another
    // plays a forked child on the descriptors its parent opened.
    int process = 1;
};

struct EmuLpt {
    // Walked in order by every DiscoverParallelPorts call.
    std::vector<EmuLptDevice> devices;
    std::vector<std::unique_ptr<EmuParallelPort>> ports;
    bool accessGranted = true;  // what EnablePortAccess grants
    // Why it refuses when accessGranted is false.
    platform::PortAccessRefusal refusal = platform::PortAccessRefusal::kNoPrivilege;
    bool accessEnabled = false;
    unsigned enableCalls = 0;
    // The ranges (first address, count) the latest EnablePortAccess asked for.
    std::vector<std::pair<uint16_t, uint16_t>> grantedRanges;
    unsigned disableCalls = 0;
    unsigned discoveryRuns = 0;
    unsigned strayAccesses = 0;  // refused, or at no emulated port's registers

    // Whether the emulated kernel lends its parallel ports to programs (on
    // Linux, ppdev loaded: the devices named LPTn are /dev/parport(n-1)).
    // Off unless the test process runs with QX_EMU_LPT_ACCESS=ppdev, so one
    // test runs on either access path; a test may set it before discovery.
    bool kernelDevices = false;
    EmuKernelCalls kernel;
    // Each request also makes one real system call that fails at once (an
    // ioctl on /dev/null), so a benchmark sees what entering the kernel costs.
    bool kernelSyscallCost = false;

    // A device named `portName` with an emulated port and cable at `base`,
    // its extended control register at `ecrAddress` (by default where an
    // ISA ECP port has it, base + 0x402; 0 for none).
    EmuParallelPort& AddPort(const std::string& portName, uint16_t base, Cable cable);
    EmuParallelPort& AddPort(const std::string& portName, uint16_t base, Cable cable, uint16_t ecrAddress);
};

// The one emulated parallel-port world of the test process.
EmuLpt& Lpt();

}  // namespace emu
