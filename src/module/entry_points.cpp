#include "module/entry_points.h"

#include "jtag/jtag_backend.h"
#include "lpt/lpt_backend.h"
#include "module/device_table.h"

namespace {
constexpr long kMacReadFailedMarker = 0x0000DEAD;
}

int ModulePhySetConfig(int simulation, int secondValue, int lptPortMask, int useDiagDriver, int useJtag,
                       int lptCableType) {
    ConfigureInterfaces(simulation, secondValue, static_cast<uint32_t>(lptPortMask), useDiagDriver, useJtag,
                        lptCableType);
    return 0;
}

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
