// One emulated LPT1 with its cable, set up before the back end's first
// discovery, and the frames its MDIO slave decoded as short text.
#pragma once

#include "emu/lpt/emu_port.h"
#include "lpt/lpt_backend.h"
#include "lpt/lpt_delay.h"
#include "lpt/lpt_notes.h"
#include "lpt/lpt_ports.h"
#include "module/device_table.h"

#include <cstdio>
#include <string>
#include <vector>

namespace lpttest {

constexpr uint16_t kBase = 0x378;

inline emu::EmuParallelPort& AddLpt1(emu::Cable cable = emu::Cable::Default) {
    return emu::Lpt().AddPort("LPT1", kBase, cable);
}

// Whether this test process reaches its ports through the emulated kernel's
// devices (CTest runs every case of these tests both ways, the ppdev one
// under the prefix "ppdev.") or through raw port I/O.
inline bool KernelPath() { return emu::Lpt().kernelDevices; }

// The back end's notes, one "subject: text" line each.
inline std::string NotesText() {
    std::string text;
    for (size_t i = 0; i < LptAccessNoteCount(); ++i) {
        text += std::string(LptAccessNoteAt(i)->subject) + ": " + LptAccessNoteAt(i)->text + "\n";
    }
    return text;
}

// A trace as the port sees it on this process's path. The kernel's driver
// writes only the control bits a PC port has (0 to 5): the 0x6C that turns
// the data lines to input reaches the port as 0x2C; and it keeps the port in
// byte mode itself, so the ECR write of the raw path is not there. Every
// other byte, every delay and the order are the same on both paths.
inline std::string OnThisPath(std::string trace) {
    if (!KernelPath()) return trace;
    for (size_t at = trace.find("ecr=20 "); at != std::string::npos; at = trace.find("ecr=20 ", at)) {
        trace.erase(at, 7);
    }
    for (size_t at = trace.find("ctrl=6C"); at != std::string::npos; at = trace.find("ctrl=6C", at)) {
        trace.replace(at, 7, "ctrl=2C");
    }
    return trace;
}

// "R2@5=5158" for a read of register 2 at address 5, "W22@0=0001" for a write.
inline std::string FrameText(const emu::MdioFrame& f) {
    char text[32];
    std::snprintf(text, sizeof text, "%c%d@%d=%04X", f.write ? 'W' : 'R', f.reg, f.address, f.value);
    return text;
}

inline std::vector<std::string> FramesText(const std::vector<emu::MdioFrame>& frames) {
    std::vector<std::string> out;
    for (const emu::MdioFrame& f : frames) out.push_back(FrameText(f));
    return out;
}

// Rising MDC edges in a level log.
inline int ClockPulses(const std::vector<emu::LineLevels>& levels) {
    int pulses = 0;
    for (size_t i = 1; i < levels.size(); ++i) pulses += !levels[i - 1].mdc && levels[i].mdc ? 1 : 0;
    return pulses;
}

inline DeviceEntry* Row(unsigned i) { return &DeviceTable.rows[i]; }

inline const LptSlot& SlotOf(const DeviceEntry* row) { return *reinterpret_cast<const LptSlot*>(row->backendHandle); }

}  // namespace lpttest
