// What the parallel-port benchmarks share: one emulated port per wiring and
// a slow twin of each, the PHY they find there, and the floors the frames
// are measured against.
#pragma once

#include "contract/phy_id.h"
#include "emu/clock.h"
#include "emu/lpt/emu_port.h"
#include "emu/phy/register_phy.h"
#include "lpt/lpt_backend.h"
#include "module/device_table.h"

#include <array>
#include <memory>
#include <string>

namespace lptbench {

constexpr double kDelayNs = 1000.0;

// One emulated port per wiring, so each wiring's frames meet a cable that
// decodes them. Wiring w sits on LPTw, and its slow twin (a microsecond per
// access) on LPT(w + 3): a port's line learns its access time, and a real
// port keeps its bus cycle.
struct WiringPort {
    int cableType;
    const char* name;
    uint16_t base;
    const char* slowName;
    uint16_t slowBase;
    // LptDelays per bit sent and per bit read, as the wiring's line steps
    // have them: cable 2 clocks on the control register and needs a third
    // delay to set the data between the two clock edges.
    int delaysPerWrittenBit;
    int delaysPerReadBit;
};

constexpr std::array<WiringPort, 3> kWirings = {{
    {1, "LPT1", 0x378, "LPT4", 0x2E8, 2, 2},
    {2, "LPT2", 0x278, "LPT5", 0x3E8, 3, 2},
    {3, "LPT3", 0x3BC, "LPT6", 0x268, 2, 2},
}};

// A read frame sends 49 bits (33 preamble, 14 header, one turnaround, one
// idle) and reads 16; a write frame sends 66 (33 preamble, 32, one idle).
constexpr int kReadFrameBitsSent = 49;
constexpr int kReadFrameBitsRead = 16;
constexpr int kWriteFrameBitsSent = 66;

inline double ReadFrameFloorNs(const WiringPort& w) {
    return (kReadFrameBitsSent * w.delaysPerWrittenBit + kReadFrameBitsRead * w.delaysPerReadBit) * kDelayNs;
}
inline double WriteFrameFloorNs(const WiringPort& w) { return kWriteFrameBitsSent * w.delaysPerWrittenBit * kDelayNs; }

// A window transfer of n bytes: a read of register 22, writes of 22 and 30,
// n accesses of register 29, and the write that restores 22.
inline double MemReadFloorNs(const WiringPort& w, int n) {
    return (n + 1) * ReadFrameFloorNs(w) + 3 * WriteFrameFloorNs(w);
}
inline double MemWriteFloorNs(const WiringPort& w, int n) {
    return ReadFrameFloorNs(w) + (n + 3) * WriteFrameFloorNs(w);
}

constexpr int kPhyAddress = 3;
constexpr int kReadRegister = 4;
constexpr uint16_t kReadValue = 0xA5C3;
constexpr int kWriteRegister = 9;
constexpr int kMemBytes = 64;
constexpr int kMemAddress = 0x0100;

constexpr int64_t kSlowAccessPicos = 1000000;  // 1 us per in or out

// Ports whose accesses cost what they will: status reads far cheaper than
// writes, control writes cheaper than data writes, and every 50th access
// held up before a shorter cycle than its kind's. Wiring w has two, on
// LPT(w + 6) landing each change as its cycle begins and on LPT(w + 9)
// landing it as the cycle ends.
struct MixedCosts {
    int64_t readPicos = 400000;
    int64_t dataPicos = 1000000;
    int64_t controlPicos = 700000;
    unsigned heldUpEvery = 50;
    int64_t heldUpPicos = 2000000;
    int64_t heldUpCyclePicos = 600000;
};
constexpr MixedCosts kMixed{};
constexpr int kMixedLandings = 2;  // as the cycle begins, as it ends
constexpr uint16_t kMixedBases[kMixedLandings][kWirings.size()] = {{0x200, 0x210, 0x220}, {0x230, 0x240, 0x250}};

struct Bench {
    emu::EmuParallelPort* port[kWirings.size()];
    emu::EmuParallelPort* slowPort[kWirings.size()];
    emu::EmuParallelPort* mixedPort[kMixedLandings][kWirings.size()];
    std::unique_ptr<emu::RegisterPhy> phy[kWirings.size()];
    std::unique_ptr<emu::RegisterPhy> slowPhy[kWirings.size()];
    std::unique_ptr<emu::RegisterPhy> mixedPhy[kMixedLandings][kWirings.size()];
};

// Model 9: a one-port chip.
inline std::unique_ptr<emu::RegisterPhy> PlacePhy(emu::EmuParallelPort& port) {
    auto phy = std::make_unique<emu::RegisterPhy>(VendorIdHigh, static_cast<uint16_t>(VendorIdLow << 10 | 0x090));
    phy->regs[kReadRegister] = kReadValue;
    port.slave.Place(kPhyAddress, phy.get());
    return phy;
}

// Adds the ports and their PHYs and discovers them, once per process: the
// clock must be what the run measures on by then, as discovery calibrates
// the delay.
inline Bench& SetUp() {
    static Bench bench = [] {
        Bench b{};
        for (size_t i = 0; i < kWirings.size(); ++i) {
            const WiringPort& w = kWirings[i];
            b.port[i] = &emu::Lpt().AddPort(w.name, w.base, static_cast<emu::Cable>(w.cableType));
            b.phy[i] = PlacePhy(*b.port[i]);
            b.slowPort[i] = &emu::Lpt().AddPort(w.slowName, w.slowBase, static_cast<emu::Cable>(w.cableType));
            b.slowPort[i]->accessPicos = kSlowAccessPicos;
            b.slowPort[i]->landsAtStart = true;  // its bus cycle holds the emulator's own work
            b.slowPhy[i] = PlacePhy(*b.slowPort[i]);
            for (int landing = 0; landing < kMixedLandings; ++landing) {
                const std::string name = "LPT" + std::to_string(w.cableType + 6 + 3 * landing);
                emu::EmuParallelPort& port =
                    emu::Lpt().AddPort(name, kMixedBases[landing][i], static_cast<emu::Cable>(w.cableType));
                port.readPicos = kMixed.readPicos;
                port.accessPicos = kMixed.dataPicos;
                port.controlPicos = kMixed.controlPicos;
                port.heldUpEvery = kMixed.heldUpEvery;
                port.heldUpPicos = kMixed.heldUpPicos;
                port.heldUpCyclePicos = kMixed.heldUpCyclePicos;
                port.landsAtStart = landing == 0;
                b.mixedPort[landing][i] = &port;
                b.mixedPhy[landing][i] = PlacePhy(port);
            }
        }
        if (emu::Lpt().kernelDevices) {
            emu::Lpt().kernel.log = false;
            emu::Lpt().kernelSyscallCost = true;
        }
        LptInit();
        emu::PassTime(1000);  // the modelled bus cycle sets up its clock before any timed call
        return b;
    }();
    return bench;
}

// Keeps the port's trace and the slave's frame log from growing over a run;
// done between timed calls.
inline void Forget(emu::EmuParallelPort& port) {
    port.ClearTrace();
    port.slave.frames.clear();
}

// Register accesses the port saw since the last Forget.
inline double PortAccesses(const emu::EmuParallelPort& port) {
    double accesses = 0;
    for (const emu::PortEvent& e : port.Trace()) accesses += e.kind != emu::PortEvent::Delay ? 1 : 0;
    return accesses;
}

// What one benchmark runs on: wiring `cableType`'s port, or its slow twin.
struct WiringRun {
    const WiringPort& wiring;
    int lpt;
    emu::EmuParallelPort& port;
    emu::RegisterPhy& phy;
};

// Wiring `cableType`'s mixed-cost port landing its changes as each cycle
// begins (landing 0) or ends (1).
inline WiringRun MixedRunOf(Bench& b, int64_t cableType, int landing) {
    const size_t i = static_cast<size_t>(cableType) - 1;
    return {kWirings[i], kWirings[i].cableType + 6 + 3 * landing, *b.mixedPort[landing][i], *b.mixedPhy[landing][i]};
}

inline WiringRun RunOf(Bench& b, int64_t cableType, bool slow) {
    const size_t i = static_cast<size_t>(cableType) - 1;
    return slow ? WiringRun{kWirings[i], kWirings[i].cableType + 3, *b.slowPort[i], *b.slowPhy[i]}
                : WiringRun{kWirings[i], kWirings[i].cableType, *b.port[i], *b.phy[i]};
}

// Selects the run's wiring the way a script does, and finds the PHY on its
// port the way the configuration run does; the back end's handle for it, 0
// when none is found.
inline BackendHandle Open(const WiringRun& run) {
    ConfigureInterfaces(0, 0, 1u << (run.lpt - 1), 0, 0, run.wiring.cableType);
    BackendHandle handle = 0;
    int type = 0, address = 0, ports = 0;
    if (LptEnumerate(run.lpt, 0, &handle, &type, &address, &ports) != kEnumDevice) return 0;
    Forget(run.port);
    return handle;
}

}  // namespace lptbench
