// One emulated LPT1 with its cable, set up before the back end's first
// discovery, and the frames its MDIO slave decoded as short text.
#pragma once

#include "emu/lpt/emu_port.h"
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
