#include "module/device_table.h"

#include "diag/diag_backend.h"
#include "jtag/jtag_backend.h"
#include "lpt/lpt_backend.h"
#include "sim/sim_backend.h"

#include <iterator>

DeviceTableState DeviceTable;
ModuleConfigState ModuleConfig = {0, 0, 0, 0, 1};

namespace {

// Calls `enumerate(first, index)` for index 0, 1, 2, ...: a device is added,
// status 2 moves on, anything else ends the loop. Returns that final status.
int EnumerateAll(const BackendDescriptor& backend, int first) {
    for (unsigned index = 0;; ++index) {
        BackendHandle handle = 0;
        int type = 0, address = 0, ports = 0;
        const int status = backend.ops.enumerate(first, index, &handle, &type, &address, &ports);
        if (status == kEnumDevice) {
            AddDevice(&backend == &kSimBackend, handle, type, address, ports);
        } else if (status != kEnumNothingHere) {
            return status;
        }
    }
}

void WalkOnce(const BackendDescriptor& backend, const ModuleConfigState&) { EnumerateAll(backend, 0); }

// Bit 0 asks for LPT1; the walk stops after the highest set bit.
void WalkLptMask(const BackendDescriptor& backend, const ModuleConfigState& config) {
    int lpt = 1;
    for (uint32_t mask = config.lptPortMask; mask != 0; mask >>= 1, ++lpt) {
        if ((mask & 1u) != 0) EnumerateAll(backend, lpt);
    }
}

// Status 2 moves to the next TAP, starting again at index 0.
void WalkTaps(const BackendDescriptor& backend, const ModuleConfigState&) {
    int tap = 0;
    unsigned index = 0;
    for (;;) {
        BackendHandle handle = 0;
        int type = 0, address = 0, ports = 0;
        const int status = backend.ops.enumerate(tap, index, &handle, &type, &address, &ports);
        if (status == kEnumDevice) {
            AddDevice(false, handle, type, address, ports);
            ++index;
        } else if (status == kEnumNothingHere) {
            index = 0;
            ++tap;
        } else {
            return;
        }
    }
}

// With simulation on, the simulation alone is enumerated, whatever else the
// run asks for.
bool SimulationOn(const ModuleConfigState& c) { return c.simulation != 0; }
bool LptAsked(const ModuleConfigState& c) { return c.simulation == 0 && c.lptPortMask != 0; }
bool DiagAsked(const ModuleConfigState& c) { return c.simulation == 0 && c.useDiagDriver != 0; }
bool JtagAsked(const ModuleConfigState& c) { return c.simulation == 0 && c.useJtag != 0; }

// Before anything is enumerated: the wiring applies to this run already, and
// a port this run leaves out goes back to the system for other programs.
void LptBeforeRun(const ModuleConfigState& c) {
    LptSelectCable(c.lptCableType);
    LptUsePorts(c.simulation != 0 ? 0u : c.lptPortMask);
}

}  // namespace

const BackendDescriptor kSimBackend = {
    "sim", kInterfaceNone, {SimEnumerate, SimReadMem, SimWriteMem, SimReadReg, SimWriteReg},
    SimulationOn, WalkOnce, nullptr, nullptr};
const BackendDescriptor kLptBackend = {
    "lpt", kInterfaceLpt, {LptEnumerate, LptReadMem, LptWriteMem, LptReadReg, LptWriteReg},
    LptAsked, WalkLptMask, LptBeforeRun, LptReleasePortAccess};
const BackendDescriptor kDiagBackend = {
    "diag", kInterfaceDiag, {DiagEnumerate, DiagReadMem, DiagWriteMem, DiagReadReg, DiagWriteReg},
    DiagAsked, WalkOnce, nullptr, DiagCloseAll};
const BackendDescriptor kJtagBackend = {
    "jtag", kInterfaceJtag, {JtagEnumerate, JtagReadMem, JtagWriteMem, JtagReadReg, JtagWriteReg},
    JtagAsked, WalkTaps, nullptr, nullptr};

namespace {
const BackendDescriptor* const kBackends[] = {&kSimBackend, &kLptBackend, &kDiagBackend, &kJtagBackend};
}  // namespace

int ConfigureInterfaces(int simulation, int /*secondValue*/, uint32_t lptPortMask, int useDiagDriver, int useJtag,
                        int lptCableType) {
    ModuleConfig = {simulation, lptPortMask, useDiagDriver, useJtag, lptCableType};
    DeviceTable.deviceCount = 0;
    for (const BackendDescriptor* backend : kBackends) {
        if (backend->beforeRun != nullptr) backend->beforeRun(ModuleConfig);
    }
    for (const BackendDescriptor* backend : kBackends) {
        if (backend->selected(ModuleConfig)) backend->walk(*backend, ModuleConfig);
    }
    return 0;
}

void UnloadBackends() {
    for (size_t i = std::size(kBackends); i-- > 0;) {
        if (kBackends[i]->unload != nullptr) kBackends[i]->unload();
    }
}

void AddDevice(bool simulated, BackendHandle backendHandle, int interfaceType, int interfaceAddress, int portCount) {
    if (DeviceTable.deviceCount >= kMaxDevices) return;
    DeviceEntry& row = DeviceTable.rows[DeviceTable.deviceCount];
    row.backendHandle = backendHandle;
    row.interfaceType = interfaceType;
    row.interfaceAddress = interfaceAddress;
    row.portCount = portCount;
    // The simulation's operations whatever the type; otherwise the back end
    // of the type. No back end reports another type: such a row reaches nothing.
    row.backend = nullptr;
    for (const BackendDescriptor* backend : kBackends) {
        if (simulated ? backend == &kSimBackend : backend != &kSimBackend && backend->interfaceType == interfaceType)
            row.backend = backend;
    }
    row.ops = row.backend != nullptr ? row.backend->ops : BackendOps{};
    row.valid = 1;
    ++DeviceTable.deviceCount;
}

int LookupDevice(uint32_t index, DeviceEntry** row, int* interfaceType, int* interfaceAddress, int* portCount) {
    if (index >= DeviceTable.deviceCount) return kEnumEndOfList;
    DeviceEntry& entry = DeviceTable.rows[index];
    if (entry.valid == 0) return kEnumNothingHere;
    *row = &entry;
    *interfaceType = entry.interfaceType;
    *interfaceAddress = entry.interfaceAddress;
    *portCount = entry.portCount;
    return kEnumDevice;
}

void ClearDeviceTable() {
    for (DeviceEntry& row : DeviceTable.rows) row.valid = 0;
}

DeviceEntry* ResolveDeviceHandle(long deviceHandle) {
    // Compared as integers: no pointer is formed from the script's value until
    // it is known to be a row's address.
    const uintptr_t value = static_cast<uintptr_t>(deviceHandle);
    const uintptr_t first = reinterpret_cast<uintptr_t>(&DeviceTable.rows[0]);
    if (value < first) return nullptr;
    const uintptr_t offset = value - first;
    if (offset % sizeof(DeviceEntry) != 0 || offset / sizeof(DeviceEntry) >= kDeviceTableRows) return nullptr;
    DeviceEntry& row = DeviceTable.rows[offset / sizeof(DeviceEntry)];
    if (row.valid == 0 || row.ops.readReg == nullptr) return nullptr;
    return &row;
}

bool DeviceIsSimulated(const DeviceEntry* row) { return row->backend == &kSimBackend; }

int DeviceReadMem(DeviceEntry* row, int port, int address, int length, uint8_t* buffer) {
    return row->ops.readMem(row->backendHandle, port, address, length, buffer);
}

int DeviceWriteMem(DeviceEntry* row, int port, int address, int length, const uint8_t* buffer) {
    return row->ops.writeMem(row->backendHandle, port, address, length, buffer);
}

int DeviceReadReg(DeviceEntry* row, int port, int reg, uint16_t* value) {
    return row->ops.readReg(row->backendHandle, port, reg, value);
}

int DeviceWriteReg(DeviceEntry* row, int port, int reg, uint32_t value) {
    return row->ops.writeReg(row->backendHandle, port, reg, static_cast<uint16_t>(value & 0xFFFF));
}

int DeviceMacReadReg(DeviceEntry* row, int offset, uint32_t* value) {
    return DiagMacReadReg(row->backendHandle, offset, value);
}

int DeviceMacWriteReg(DeviceEntry* row, int offset, uint32_t value) {
    return DiagMacWriteReg(row->backendHandle, offset, value);
}

bool DeviceIsJtag(const DeviceEntry* row) {
    return row->interfaceType == kInterfaceJtag && row->backend == &kJtagBackend;
}

int DeviceJtagRawReset(const DeviceEntry* row) {
    if (!DeviceIsJtag(row)) return kJtagNotJtag;
    return JtagRawReset(row->backendHandle);
}

int DeviceJtagRawIr(const DeviceEntry* row, const uint8_t* tdi, int tdiLength, int bits, uint8_t* tdo, int tdoLength) {
    if (!DeviceIsJtag(row)) return kJtagNotJtag;
    return JtagRawIr(row->backendHandle, tdi, tdiLength, bits, tdo, tdoLength);
}

int DeviceJtagRawDr(const DeviceEntry* row, const uint8_t* tdi, int tdiLength, int bits, uint8_t* tdo, int tdoLength,
                    int timeoutMs) {
    if (!DeviceIsJtag(row)) return kJtagNotJtag;
    return JtagRawDr(row->backendHandle, tdi, tdiLength, bits, tdo, tdoLength, timeoutMs);
}
