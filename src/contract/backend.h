// The contract between the device table and its back ends. The back ends
// build on it and nothing else of the module; it builds on none of them.
#pragma once

#include <cstdint>

// Transport through which a device is reached. The simulation has no code of
// its own: each simulated device reports the code of the transport it
// imitates, and 0 belongs to one simulated chip alone.
enum InterfaceType : int32_t {
    kInterfaceNone = 0,
    kInterfaceLpt = 1,
    kInterfaceDiag = 2,
    kInterfaceJtag = 3,
};

// Result of every enumerate operation and of LookupDevice. A caller treats any
// other non-zero value as kEnumFailure; out-values are read only with kEnumDevice.
enum EnumStatus : int32_t {
    kEnumDevice = 0,
    kEnumFailure = 1,
    kEnumNothingHere = 2,
    kEnumEndOfList = 3,
};

// The value a back end gives the module for one of its devices: the address of
// its own record, or (the driver client) a row index of its port table.
using BackendHandle = uintptr_t;

// Bit 30 of the port argument: a write that carries it goes to every port of
// the device where the back end supports it.
constexpr int32_t BroadcastFlag = 0x40000000;

// Status of the register and memory operations.
constexpr int kStatusOk = 0;
constexpr int kStatusFailed = 1;

// What a register read reports when it fails in a back end that stores a value.
constexpr uint16_t kReadFailedMarker = 0xDEAD;

// A back end's five operations, in this order.
struct BackendOps {
    // `first` is the back end's own selector (the LPT number, the TAP index);
    // ignored by the simulation and the driver client.
    int (*enumerate)(int first, unsigned index, BackendHandle* handle, int* interfaceType,
                     int* interfaceAddress, int* portCount);
    int (*readMem)(BackendHandle handle, int port, int address, int length, uint8_t* buffer);
    int (*writeMem)(BackendHandle handle, int port, int address, int length, const uint8_t* buffer);
    int (*readReg)(BackendHandle handle, int port, int reg, uint16_t* value);
    int (*writeReg)(BackendHandle handle, int port, int reg, uint16_t value);
};
