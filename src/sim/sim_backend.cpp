#include "sim/sim_backend.h"

#include "sim/phy_bus.h"

#include <cstring>

namespace {
// What the simulated PHY memory reads as, wherever it is read.
constexpr uint8_t kSimMemoryByte = 0xAA;
}  // namespace

int SimEnumerate(int /*first*/, unsigned index, BackendHandle* handle, int* interfaceType, int* interfaceAddress,
                 int* portCount) {
    if (index == 0) SimBus.ScanBus();
    if (SimBus.NextDevice(handle, interfaceType, interfaceAddress, portCount)) return kEnumDevice;
    *handle = 0;
    return kEnumEndOfList;
}

int SimReadMem(BackendHandle, int, int, int length, uint8_t* buffer) {
    if (length > 0) std::memset(buffer, kSimMemoryByte, static_cast<size_t>(length));
    return kStatusOk;
}

int SimWriteMem(BackendHandle, int, int, int, const uint8_t*) { return kStatusOk; }

int SimReadReg(BackendHandle handle, int port, int reg, uint16_t* value) {
    int address = 0;
    if (!PhyBus::ResolveAddress(handle, port, &address)) {
        *value = kReadFailedMarker;
        return kStatusFailed;
    }
    *value = SimBus.ReadReg(address, reg);
    return kStatusOk;
}

int SimWriteReg(BackendHandle handle, int port, int reg, uint16_t value) {
    int address = 0;
    if (!PhyBus::ResolveAddress(handle, port, &address)) return kStatusFailed;
    SimBus.WriteReg(address, reg, value);
    return kStatusOk;
}
