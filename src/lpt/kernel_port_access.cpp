#include "lpt/kernel_port_access.h"

#include "lpt/lpt_names.h"
#include "lpt/lpt_notes.h"
#include "lpt/port_registers.h"
#include "platform/parport_device.h"
#include "platform/port_io.h"

#include <array>

namespace {

constexpr uint8_t kDirectionInBit = 0x20;  // control bit 5: data lines turned to input
constexpr uint8_t kControlLines = 0x0F;    // the four control lines a program may drive

struct KernelPort {
    int device = -1;  // -1: not a kernel port
    uint32_t base = 0;
    int handle = platform::kParportNone;
    // What the port was last given, so a control write that changes only
    // the direction is the one direction request and nothing more.
    bool linesKnown = false;
    uint8_t lines = 0;
    bool input = false;
};

std::array<KernelPort, kLptPortCount> kernelPorts;

uint16_t Offset(const KernelPort& port, uint16_t address) { return static_cast<uint16_t>(address - port.base); }

// Control and ECR are never sampled by the line: no request reads them.
uint8_t KernelRead(void* context, uint16_t address) {
    const KernelPort& port = *static_cast<const KernelPort*>(context);
    uint8_t value = platform::kPortIdleLevel;
    switch (Offset(port, address)) {
        case kLptDataOffset: platform::ParportReadData(port.handle, &value); break;
        case kLptStatusOffset: platform::ParportReadStatus(port.handle, &value); break;
        default: break;
    }
    return value;
}

// The kernel's driver takes the direction bit through a request of its own
// (it writes only the four line bits with the control request): a write
// that just turns the data lines around is that request alone.
void WriteControl(KernelPort& port, uint8_t value) {
    const bool input = (value & kDirectionInBit) != 0;
    const uint8_t lines = value & kControlLines;
    if (input != port.input) {
        if (platform::ParportSetDataDirection(port.handle, input)) port.input = input;
        if (port.linesKnown && lines == port.lines) return;
    }
    if (platform::ParportWriteControl(port.handle, lines)) {
        port.lines = lines;
        port.linesKnown = true;
    }
}

// An unclaimed port takes no write, as raw I/O without permission takes none.
// There is no ECR access through the kernel: its driver keeps an ECP port
// in the byte mode the line needs.
void KernelWrite(void* context, uint16_t address, uint8_t value) {
    KernelPort& port = *static_cast<KernelPort*>(context);
    if (port.handle == platform::kParportNone) return;
    switch (Offset(port, address)) {
        case kLptDataOffset: platform::ParportWriteData(port.handle, value); break;
        case kLptControlOffset: WriteControl(port, value); break;
        default: break;
    }
}

// A refused claim is this run's reason; the next run tries again.
void NoteClaim(int device, const char* subject, const char* text) { LptNote(device + 1, subject, text, false); }

std::array<LptPortAccess, kLptPortCount> MakeAccesses() {
    std::array<LptPortAccess, kLptPortCount> accesses{};
    for (int i = 0; i < kLptPortCount; ++i) accesses[i] = {KernelRead, KernelWrite, &kernelPorts[i]};
    return accesses;
}

const std::array<LptPortAccess, kLptPortCount> kernelAccesses = MakeAccesses();

}  // namespace

void LptBindKernelPort(int lpt, int device, uint32_t ioBase) {
    if (!LptNumberValid(lpt)) return;
    KernelPort& port = kernelPorts[lpt - 1];
    port.device = device;
    port.base = ioBase;
}

bool LptIsKernelPort(int lpt) { return LptNumberValid(lpt) && kernelPorts[lpt - 1].device >= 0; }

const LptPortAccess* LptAccessOf(int lpt) {
    if (LptIsKernelPort(lpt)) return &kernelAccesses[lpt - 1];
    return &LptRawPortAccess;
}

bool LptOpenPort(int lpt) {
    if (!LptIsKernelPort(lpt)) return true;
    KernelPort& port = kernelPorts[lpt - 1];
    if (platform::ParportClaimedHere(port.handle)) return true;
    // A claim inherited from the process this one was forked from is its
    // parent's: only this process's copy of the descriptor is let go.
    platform::ParportRelease(port.handle);
    port.handle = platform::ParportClaim(port.device, NoteClaim);
    // The kernel's driver gives a port it lends out forward data lines; the
    // control lines are unknown until the first write.
    port.linesKnown = false;
    port.input = false;
    return port.handle != platform::kParportNone;
}

void LptReleaseKernelPorts(uint32_t keepMask) {
    for (int i = 0; i < kLptPortCount; ++i) {
        KernelPort& port = kernelPorts[i];
        if (port.handle == platform::kParportNone || (keepMask & (1u << i)) != 0) continue;
        platform::ParportRelease(port.handle);
        port.handle = platform::kParportNone;
    }
}
