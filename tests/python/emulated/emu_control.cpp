// Linked into the emulated build of QXPrimitives only: C functions a test
// reaches with ctypes on the module's own file, to fit and steer the emulated
// JTAG adapter that stands behind the module in that build.
#include "emu/clock.h"
#include "emu/jtag/emu_adapter.h"
#include "jtag/jtag_enumerate.h"
#include "module/backend.h"

#include <memory>

#define QX_EMU_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// An IDCODE the enumerator accepts: manufacturer field A, bit 0 set.
constexpr uint32_t kIdcode = 0x1A2B3000u | JtagVendorFieldA | 1u;

std::unique_ptr<emu::JtagDevice>& Device() {
    static std::unique_ptr<emu::JtagDevice> device;
    return device;
}

}  // namespace

// Fits the eight-port bridge chip at TAP 1, answering at once, with the ticks
// on the real clock and the call log off. Call before QXPhySetConfig.
QX_EMU_EXPORT void QXEmuFitBridge() {
    emu::Clock().realTicks = true;
    emu::JtagAdapter& adapter = emu::Adapter();
    adapter.logging = false;
    adapter.log.clear();
    Device() = emu::EightPortDevice(kIdcode);
    adapter.taps[0] = &Device()->chip;
}

// The bridge answers this many more phases, then never again; -1: always.
QX_EMU_EXPORT void QXEmuSilenceAfter(long phases) {
    if (Device()) Device()->chip.phasesBeforeSilence = phases;
}

// Bridge phases begun since the bridge fell silent.
QX_EMU_EXPORT unsigned QXEmuSilentPhases() { return Device() ? Device()->chip.silentPhases : 0; }

// Register writes the bridge has carried out on its ports.
QX_EMU_EXPORT unsigned QXEmuMdioWrites() { return Device() ? Device()->chip.mdioWrites : 0; }

// Register `reg` of bridge port `port`, as the PHY model holds it.
QX_EMU_EXPORT int QXEmuPortRegister(int port, int reg) {
    return Device() ? Device()->Port(port).ReadReg(reg) : -1;
}
