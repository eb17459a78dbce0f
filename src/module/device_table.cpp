#include "module/device_table.h"

#include "diag/diag_backend.h"
#include "jtag/jtag_backend.h"
#include "lpt/lpt_backend.h"
#include "sim/sim_backend.h"

DeviceTableState DeviceTable;
ModuleConfigState ModuleConfig = {0, 0, 0, 0, 1};

namespace {

constexpr BackendOps kSimOps = {SimEnumerate, SimReadMem, SimWriteMem, SimReadReg, SimWriteReg};
constexpr BackendOps kLptOps = {LptEnumerate, LptReadMem, LptWriteMem, LptReadReg, LptWriteReg};
constexpr BackendOps kDiagOps = {DiagEnumerate, DiagReadMem, DiagWriteMem, DiagReadReg, DiagWriteReg};
constexpr BackendOps kJtagOps = {JtagEnumerate, JtagReadMem, JtagWriteMem, JtagReadReg, JtagWriteReg};

// Calls `enumerate(first, index)` for index 0, 1, 2, ...: a device is added,
// status 2 moves on, anything else ends the loop. Returns that final status.
int EnumerateAll(const BackendOps& ops, bool simulated, int first) {
    for (unsigned index = 0;; ++index) {
        BackendHandle handle = 0;
        int type = 0, address = 0, ports = 0;
        const int status = ops.enumerate(first, index, &handle, &type, &address, &ports);
        if (status == kEnumDevice) {
            AddDevice(simulated, handle, type, address, ports);
        } else if (status != kEnumNothingHere) {
            return status;
        }
    }
}

}  // namespace

int ConfigureInterfaces(int simulation, int /*secondValue*/, uint32_t lptPortMask, int useDiagDriver, int useJtag,
                        int lptCableType) {
    ModuleConfig = {simulation, lptPortMask, useDiagDriver, useJtag, lptCableType};
    DeviceTable.deviceCount = 0;
    // Before anything is enumerated: the wiring applies to this run already.
    LptSelectCable(lptCableType);
    // A port this run leaves out goes back to the system for other programs.
    LptUsePorts(simulation != 0 ? 0u : lptPortMask);

    if (simulation != 0) {
        EnumerateAll(kSimOps, true, 0);
        return 0;
    }

    // Bit 0 asks for LPT1; the walk stops after the highest set bit.
    int lpt = 1;
    for (uint32_t mask = lptPortMask; mask != 0; mask >>= 1, ++lpt) {
        if ((mask & 1u) != 0) EnumerateAll(kLptOps, false, lpt);
    }

    if (useDiagDriver != 0) EnumerateAll(kDiagOps, false, 0);

    if (useJtag != 0) {
        // Status 2 moves to the next TAP, starting again at index 0.
        int tap = 0;
        unsigned index = 0;
        for (;;) {
            BackendHandle handle = 0;
            int type = 0, address = 0, ports = 0;
            const int status = JtagEnumerate(tap, index, &handle, &type, &address, &ports);
            if (status == kEnumDevice) {
                AddDevice(false, handle, type, address, ports);
                ++index;
            } else if (status == kEnumNothingHere) {
                index = 0;
                ++tap;
            } else {
                break;
            }
        }
    }
    return 0;
}

void AddDevice(bool simulated, BackendHandle backendHandle, int interfaceType, int interfaceAddress, int portCount) {
    if (DeviceTable.deviceCount >= kMaxDevices) return;
    DeviceEntry& row = DeviceTable.rows[DeviceTable.deviceCount];
    row.backendHandle = backendHandle;
    row.interfaceType = interfaceType;
    row.interfaceAddress = interfaceAddress;
    row.portCount = portCount;
    if (simulated) {
        row.ops = kSimOps;
    } else if (interfaceType == kInterfaceDiag) {
        row.ops = kDiagOps;
    } else if (interfaceType == kInterfaceLpt) {
        row.ops = kLptOps;
    } else if (interfaceType == kInterfaceJtag) {
        row.ops = kJtagOps;
    } else {
        // No back end reports another type; such a row reaches nothing.
        row.ops = BackendOps{};
    }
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

bool DeviceIsSimulated(const DeviceEntry* row) { return row->ops.readReg == kSimOps.readReg; }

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
    return row->interfaceType == kInterfaceJtag && row->ops.readReg == kJtagOps.readReg;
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
