// Device level: PHY discovery on a port and the operations of InterfaceType 1.
#include "lpt/lpt_backend.h"

#include "contract/phy_id.h"
#include "lpt/kernel_port_access.h"
#include "lpt/lpt_delay.h"
#include "lpt/lpt_notes.h"
#include "lpt/lpt_ports.h"
#include "lpt/mdio_frame.h"
#include "lpt/port_access.h"
#include "lpt/port_registers.h"
#include "mem_window/mem_window.h"

#include <array>
#include <cstdio>
#include <functional>

namespace {

constexpr int32_t kLptNumberMask = 0x7FFFFFFF;  // bit 31 of the LPT number is ignored
constexpr uint8_t kEcrByteMode = 0x20;         // ECP mode 001: bidirectional byte mode
constexpr uint8_t kControlIdle = 0x0C;         // data lines out, cable-2 clock high
constexpr int kLastMdioAddress = 31;

// Ports per chip, by the model number in bits 9..4 of identifier register 3.
constexpr std::array<uint8_t, kModelCount> MakeModelPortTable() {
    std::array<uint8_t, kModelCount> table{};
    for (int model = 0; model < kModelCount; ++model) {
        table[model] = static_cast<uint8_t>(LptPortsOfModel(model));
    }
    return table;
}

LptSlot& SlotOf(BackendHandle handle) { return *reinterpret_cast<LptSlot*>(handle); }

// The wiring for every port and every later bit, as the latest configuration
// run gave it; 1 at load.
int lptCableType = 1;

// The row of the port table holds the slot: LPT(row + 1), whose access the
// line takes.
int LptOfSlot(const LptSlot& slot) {
    for (int row = 0; row < kLptPortCount; ++row) {
        const LptSlot* first = LptPortTable[row].data();
        const std::less<const LptSlot*> before;
        if (!before(&slot, first) && before(&slot, first + kLptSlotsPerPort)) return row + 1;
    }
    return 0;
}

// What each port's accesses have shown of their times, kind by kind, kept for
// the process: the ports are found once, so row n-1 stays LPTn's.
std::array<LptPacing, kLptPortCount> portPacing;

LptLine LineOf(const LptSlot& slot) {
    const int lpt = LptOfSlot(slot);
    LptLine line = LptLineOf(slot.ioBase, lptCableType);
    line.access = LptAccessOf(lpt);
    line.pacing = lpt > 0 ? &portPacing[lpt - 1] : nullptr;
    return line;
}

}  // namespace

constexpr std::array<uint8_t, kModelCount> LptModelPortTable = MakeModelPortTable();

uint32_t LptInit() {
    if (LptDiscoverPorts()) LptCalibrateDelay();
    return LptPortMap();
}

void LptSelectCable(int cableType) { lptCableType = cableType; }

void LptUsePorts(uint32_t portMask) {
    LptForgetRunNotes();
    LptReleaseKernelPorts(portMask);
}

void LptReleasePortAccess() {
    LptReleaseKernelPorts(0);
    LptDisablePortAccess();
}

int LptEnumerate(int lpt, unsigned index, BackendHandle* handle, int* interfaceType, int* interfaceAddress,
                 int* portCount) {
    lpt &= kLptNumberMask;
    LptInit();
    // Raw port access is asked for by the first run that names a port not
    // lent by the kernel; where the kernel lends every port it is never
    // asked for.
    if (!LptIsKernelPort(lpt) && LptRawAccessPossible()) {
        LptEnablePortAccess();
        // Said of each port raw port I/O was to reach; the note is kept once.
        if (const char* refusal = LptPortAccessRefusal()) LptNoteRawPorts(refusal);
    }
    if (!LptNumberValid(lpt) || index >= static_cast<unsigned>(kLptSlotsPerPort)) return kEnumEndOfList;

    LptSlot& slot = LptPortTable[lpt - 1][index];
    *handle = reinterpret_cast<BackendHandle>(&slot);
    if (!LptPortPresent(lpt)) return kEnumNothingHere;
    // A port another program holds can't be scanned: one attempt per run.
    if (!LptOpenPort(lpt)) return kEnumEndOfList;

    const LptLine line = LineOf(slot);
    // Nothing is written where the port has no extended control register.
    const uint32_t ecr = LptEcrAddress(lpt);
    if (ecr != 0) line.access->writeByte(static_cast<uint16_t>(ecr), kEcrByteMode);
    line.access->writeByte(static_cast<uint16_t>(slot.ioBase + kLptControlOffset), kControlIdle);

    // From address 0 on every call: device `index` follows `index` others.
    unsigned skip = index;
    slot.baseAddress = 0;
    while (slot.baseAddress <= kLastMdioAddress) {
        uint16_t id1 = 0;
        LptReadReg(*handle, 0, kPhyIdHighRegister, &id1);
        if (id1 != VendorIdHigh) {
            ++slot.baseAddress;
            continue;
        }
        uint16_t id2 = 0;
        LptReadReg(*handle, 0, kPhyIdLowRegister, &id2);
        const int ports = LptModelPortTable[ModelOf(id2)];
        if (skip == 0) {
            slot.portCount = ports;
            *interfaceAddress = lpt;
            *interfaceType = kInterfaceLpt;
            *portCount = ports;
            return kEnumDevice;
        }
        --skip;
        slot.baseAddress += ports;
    }
    // Said of the port only when the scan ran and found nothing at all.
    if (index == 0) {
        char subject[16], text[96];
        std::snprintf(subject, sizeof subject, "LPT%d", lpt);
        std::snprintf(text, sizeof text, "no PHY answered the scan with the vendor identifier (cable type %d)",
                      lptCableType);
        LptNote(lpt, subject, text, false);
    }
    return kEnumEndOfList;
}

int LptReadReg(BackendHandle handle, int port, int reg, uint16_t* value) {
    const LptSlot& slot = SlotOf(handle);
    const unsigned address = static_cast<unsigned>(slot.baseAddress) + static_cast<unsigned>(port & ~BroadcastFlag);
    LptLine line = LineOf(slot);
    *value = MdioReadFrame(line, address, static_cast<unsigned>(reg));
    return kStatusOk;
}

int LptWriteReg(BackendHandle handle, int port, int reg, uint16_t value) {
    const LptSlot& slot = SlotOf(handle);
    const unsigned address =
        (port & BroadcastFlag) != 0 ? 0u : static_cast<unsigned>(slot.baseAddress) + static_cast<unsigned>(port);
    LptLine line = LineOf(slot);
    MdioWriteFrame(line, address, static_cast<unsigned>(reg), value);
    return kStatusOk;
}

int LptReadMem(BackendHandle handle, int port, int address, int length, uint8_t* buffer) {
    return MemWindowRead(LptReadReg, LptWriteReg, handle, port, address, length, buffer);
}

int LptWriteMem(BackendHandle handle, int port, int address, int length, const uint8_t* buffer) {
    return MemWindowWrite(LptReadReg, LptWriteReg, handle, port, address, length, buffer);
}
