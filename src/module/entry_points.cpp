#include "module/entry_points.h"

#include "diag/diag_backend.h"
#include "jtag/jtag_backend.h"
#include "jtag/jtag_notes.h"
#include "lpt/lpt_backend.h"
#include "lpt/lpt_notes.h"
#include "module/device_table.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr long kMacReadFailedMarker = 0x0000DEAD;

// Kept from one configuration run to the next; never destroyed, as the
// module's unload may run after the static destructors began.
std::vector<AccessNote>& Notes() {
    static auto& notes = *new std::vector<AccessNote>;
    return notes;
}

void AddNote(const char* transport, const char* subject, const char* text, int device) {
    AccessNote note{};
    note.transport = transport;
    std::snprintf(note.subject, sizeof note.subject, "%s", subject);
    std::snprintf(note.text, sizeof note.text, "%s", text);
    note.device = device;
    Notes().push_back(note);
}

// The listing's index of the driver client's row `row`, -1 when none lists it.
int DiagDeviceIndex(int row) {
    if (row < 0) return -1;
    for (uint32_t i = 0; i < DeviceTable.deviceCount; ++i) {
        const DeviceEntry& entry = DeviceTable.rows[i];
        if (entry.backend == &kDiagBackend && entry.backendHandle == static_cast<BackendHandle>(row))
            return static_cast<int>(i);
    }
    return -1;
}

// The listing's index of the JTAG row of TAP `tap`, -1 when none lists it.
int JtagDeviceIndex(unsigned tap) {
    for (uint32_t i = 0; i < DeviceTable.deviceCount; ++i) {
        const DeviceEntry& entry = DeviceTable.rows[i];
        if (entry.valid != 0 && DeviceIsJtag(&entry) && entry.interfaceAddress == static_cast<int>(tap) + 1)
            return static_cast<int>(i);
    }
    return -1;
}

// The simulation has nothing to say; every other transport the run used
// says what it kept.
void GatherNotes(int simulation, uint32_t lptPortMask, int useDiagDriver, int useJtag) {
    Notes().clear();
    if (simulation != 0) return;
    for (size_t i = 0; i < LptAccessNoteCount(); ++i) {
        const LptAccessNote* note = LptAccessNoteAt(i);
        const bool named = note->lpt >= 1 && note->lpt <= 32 && (lptPortMask >> (note->lpt - 1) & 1u) != 0;
        if (lptPortMask != 0 && (note->lpt == 0 || named)) AddNote("lpt", note->subject, note->text, -1);
    }
    if (useDiagDriver != 0) {
        DiagNote note{};
        for (size_t i = 0; DiagAccessNoteAt(i, &note); ++i)
            AddNote("diag", note.subject, note.text, DiagDeviceIndex(note.row));
    }
    if (useJtag == 0) return;
    for (unsigned i = 0; i < JtagAccessNoteCount(); ++i) {
        const JtagAccessNote* note = JtagAccessNoteAt(i);
        char own[sizeof note->subject];
        std::snprintf(own, sizeof own, "jtag%u", note->tap);
        const bool aboutTheTap = std::strcmp(note->subject, own) == 0;
        AddNote("jtag", note->subject, note->text, aboutTheTap ? JtagDeviceIndex(note->tap) : -1);
    }
}

}  // namespace

int ModulePhySetConfig(int simulation, int secondValue, int lptPortMask, int useDiagDriver, int useJtag,
                       int lptCableType) {
    ConfigureInterfaces(simulation, secondValue, static_cast<uint32_t>(lptPortMask), useDiagDriver, useJtag,
                        lptCableType);
    return 0;
}

// Gathered when asked, so that what ended a later JTAG operation is there too.
size_t ModuleAccessNoteCount() {
    GatherNotes(ModuleConfig.simulation, ModuleConfig.lptPortMask, ModuleConfig.useDiagDriver, ModuleConfig.useJtag);
    return Notes().size();
}

const AccessNote* ModuleAccessNoteAt(size_t i) { return i < Notes().size() ? &Notes()[i] : nullptr; }

DeviceListing ModulePhyEnumDevice(int index) {
    DeviceListing listing{};
    DeviceEntry* row = nullptr;
    listing.status = LookupDevice(static_cast<uint32_t>(index), &row, &listing.interfaceType,
                                  &listing.interfaceAddress, &listing.numPorts);
    if (listing.status == kEnumDevice) listing.deviceHandle = static_cast<long>(reinterpret_cast<uintptr_t>(row));
    return listing;
}

bool ModuleCallMayWait(long deviceHandle) {
    const DeviceEntry* row = ResolveDeviceHandle(deviceHandle);
    return row != nullptr && !DeviceIsSimulated(row);
}

int ModulePhyReadMem(long deviceHandle, int port, int address, uint8_t* buffer, int length) {
    DeviceEntry* row = ResolveDeviceHandle(deviceHandle);
    if (row == nullptr) return kStatusFailed;
    return DeviceReadMem(row, port, address, length, buffer);
}

int ModulePhyWriteMem(long deviceHandle, int port, int address, const uint8_t* buffer, int length) {
    DeviceEntry* row = ResolveDeviceHandle(deviceHandle);
    if (row == nullptr) return kStatusFailed;
    return DeviceWriteMem(row, port, address, length, buffer);
}

int ModulePhyReadReg(long deviceHandle, int port, int reg, int* value) {
    // A back end that stores nothing on failure leaves the marker in place.
    uint16_t result = kReadFailedMarker;
    DeviceEntry* row = ResolveDeviceHandle(deviceHandle);
    const int status = row == nullptr ? kStatusFailed : DeviceReadReg(row, port, reg, &result);
    *value = result;
    return status;
}

int ModulePhyWriteReg(long deviceHandle, int port, int reg, int value) {
    DeviceEntry* row = ResolveDeviceHandle(deviceHandle);
    if (row == nullptr) return kStatusFailed;
    return DeviceWriteReg(row, port, reg, static_cast<uint32_t>(value) & 0xFFFF);
}

int ModuleMacReadReg(long deviceHandle, int offset, long* value) {
    uint32_t result = kMacReadFailedMarker;
    DeviceEntry* row = ResolveDeviceHandle(deviceHandle);
    const int status = row == nullptr ? kStatusFailed : DeviceMacReadReg(row, offset, &result);
    *value = static_cast<long>(static_cast<int32_t>(result));
    return status;
}

int ModuleMacWriteReg(long deviceHandle, int offset, unsigned long value) {
    DeviceEntry* row = ResolveDeviceHandle(deviceHandle);
    if (row == nullptr) return kStatusFailed;
    return DeviceMacWriteReg(row, offset, static_cast<uint32_t>(value));
}

long ModuleGetLptPortMap() { return static_cast<long>(LptInit()); }

int ModulePhyJtagReset(long deviceHandle) {
    const DeviceEntry* row = ResolveDeviceHandle(deviceHandle);
    if (row == nullptr) return kJtagNotJtag;
    return DeviceJtagRawReset(row);
}

size_t ModuleJtagScanBytes(int bits) {
    if (bits <= 0 || bits > kJtagMaxRawBits) return 0;
    return (static_cast<size_t>(bits) + 7) / 8;
}

size_t ModuleJtagScanWritten(int result, int bits) {
    return result == kJtagNotJtag || result == kJtagRawRefused ? 0 : ModuleJtagScanBytes(bits);
}

int ModulePhyJtagIR(long deviceHandle, const uint8_t* tdi, int tdiLength, int bits, uint8_t* tdo, int tdoLength) {
    const DeviceEntry* row = ResolveDeviceHandle(deviceHandle);
    if (row == nullptr) return kJtagNotJtag;
    return DeviceJtagRawIr(row, tdi, tdiLength, bits, tdo, tdoLength);
}

int ModulePhyJtagDR(long deviceHandle, const uint8_t* tdi, int tdiLength, int bits, uint8_t* tdo, int tdoLength,
                    int timeoutMs) {
    const DeviceEntry* row = ResolveDeviceHandle(deviceHandle);
    if (row == nullptr) return kJtagNotJtag;
    return DeviceJtagRawDr(row, tdi, tdiLength, bits, tdo, tdoLength, timeoutMs);
}
