#include "lpt/lpt_ports.h"

#include "lpt/kernel_port_access.h"
#include "lpt/lpt_notes.h"
#include "lpt/port_allow_list.h"
#include "platform/lpt_discovery.h"
#include "platform/parport_device.h"

#include <cstdio>

namespace {

constexpr std::array<LptPortRow, kLptPortCount> AbsentTable() {
    std::array<LptPortRow, kLptPortCount> table{};
    for (LptPortRow& row : table) {
        for (LptSlot& slot : row) slot = LptSlot{kLptAbsent, kLptAbsent, kLptAbsent};
    }
    return table;
}

bool discovered = false;
bool kernelNodesPresent = false;
bool rawPortsRecorded = false;

// What discovery learned of each port beyond its base.
struct PortPath {
    bool kernel = false;      // lent by the kernel's device
    bool nodeFailed = false;  // its device exists but could not be opened
    uint32_t ecr = 0;         // raw port I/O: the extended control register, 0 for none
};
std::array<PortPath, kLptPortCount> paths;

// A port the kernel lends through its device is never taken by raw port
// I/O behind its back; any other the system reports with a base of its own
// is, where the process has the privilege (a /dev/parportN that can't be
// opened leaves that way open).
void RecordPort(int lpt, uint32_t ioBase, uint32_t ecr) {
    if (!LptNumberValid(lpt) || paths[lpt - 1].kernel) return;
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
    if (!LptNumberValid(lpt)) return;
    for (LptSlot& slot : LptPortTable[lpt - 1]) slot.ioBase = static_cast<int32_t>(ioBase);
    LptBindKernelPort(lpt, device, ioBase);
    paths[lpt - 1].kernel = true;
}

// A device passed over at discovery: device N is LPT(N+1).
void NoteDevice(int device, const char* subject, const char* text) {
    if (LptNumberValid(device + 1)) paths[device].nodeFailed = true;
    LptNote(device + 1, subject, text, true);
}

// Which way each port found is reached, and why.
void NotePaths() {
    for (int lpt = 1; lpt <= kLptPortCount; ++lpt) {
        if (!LptPortPresent(lpt)) continue;
        const PortPath& path = paths[lpt - 1];
        char subject[16], text[192], ecr[48] = "no extended control register";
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

}  // namespace

std::array<LptPortRow, kLptPortCount> LptPortTable = AbsentTable();

bool LptPortPresent(int lpt) { return LptNumberValid(lpt) && LptPortTable[lpt - 1][0].ioBase != kLptAbsent; }

bool LptDiscoverPorts() {
    if (discovered) return false;
    discovered = true;
    LptPortTable = AbsentTable();
    kernelNodesPresent = platform::DiscoverParportDevices(LptPortNumberFromName, RecordKernelPort, NoteDevice);
    platform::DiscoverParallelPorts(LptPortNumberFromName, RecordPort);
    if (LptPortMap() == 0 && !kernelNodesPresent) {
        LptNote(0, "LPT", "no parallel port found: no kernel parallel-port device (on Linux /dev/parport*, "
                "from the ppdev module: modprobe ppdev) and no port for direct port I/O", true);
    }
    NotePaths();
    return true;
}

uint32_t LptPortMap() {
    uint32_t map = 0;
    for (int lpt = 1; lpt <= kLptPortCount; ++lpt) {
        if (LptPortPresent(lpt)) map |= 1u << (lpt - 1);
    }
    return map;
}

bool LptRawAccessPossible() { return rawPortsRecorded || !kernelNodesPresent; }

uint32_t LptEcrAddress(int lpt) { return LptNumberValid(lpt) && !paths[lpt - 1].kernel ? paths[lpt - 1].ecr : 0; }

void LptNoteRawPorts(const char* text) {
    for (int lpt = 1; lpt <= kLptPortCount; ++lpt) {
        if (!LptPortPresent(lpt) || paths[lpt - 1].kernel) continue;
        char subject[16];
        std::snprintf(subject, sizeof subject, "LPT%d", lpt);
        LptNote(lpt, subject, text, true);
    }
}
