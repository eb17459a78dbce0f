// The device table: the module's one list of the PHY devices found, filled by
// the configuration run from the enabled back ends' enumerators.
#pragma once

#include "contract/backend.h"

#include <cstdint>

struct ModuleConfigState;

// One back end as the module knows it: its operations, how a configuration
// run walks its enumerator, and what it needs before a run and at unload.
struct BackendDescriptor {
    const char* name;    // "sim", "lpt", "diag", "jtag"
    int interfaceType;   // the code its rows report (the simulation's report any)
    BackendOps ops;
    bool (*selected)(const ModuleConfigState& config);  // whether a run enumerates it
    // Calls the enumerator as the back end's selector values ask (the LPT
    // numbers of the mask, the TAP indices) and adds each device found.
    void (*walk)(const BackendDescriptor& backend, const ModuleConfigState& config);
    void (*beforeRun)(const ModuleConfigState& config);  // every run, before anything is enumerated; or null
    void (*unload)();  // at the library's unload; or null
};

struct DeviceEntry {
    int32_t valid;                // 1 once the row has held a device
    BackendHandle backendHandle;  // first argument of every back-end operation
    int32_t interfaceType;
    int32_t interfaceAddress;
    int32_t portCount;
    BackendOps ops;  // enumerate is recorded but never called through the row
    const BackendDescriptor* backend;  // whose operations `ops` are; null for a row that reaches nothing
};

constexpr unsigned kDeviceTableRows = 64;
// One row short of the table: the last row always stays empty.
constexpr unsigned kMaxDevices = 63;

struct DeviceTableState {
    DeviceEntry rows[kDeviceTableRows];
    uint32_t deviceCount;
};

struct ModuleConfigState {
    int32_t simulation;
    uint32_t lptPortMask;
    int32_t useDiagDriver;
    int32_t useJtag;
    int32_t lptCableType;  // handed to the parallel-port back end by every run; 1 at load
};

extern DeviceTableState DeviceTable;
extern ModuleConfigState ModuleConfig;

// The configuration run. Always returns 0.
int ConfigureInterfaces(int simulation, int secondValue, uint32_t lptPortMask, int useDiagDriver, int useJtag,
                        int lptCableType);

void AddDevice(bool simulated, BackendHandle backendHandle, int interfaceType, int interfaceAddress, int portCount);

// Follows the enumerate contract: 0 with the row, 2 for an empty row, 3 past
// the end. `index` is compared without sign, so a negative index ends the list.
int LookupDevice(uint32_t index, DeviceEntry** row, int* interfaceType, int* interfaceAddress, int* portCount);

// Clears `valid` in every row (the library's load hook).
void ClearDeviceTable();

// The row that `deviceHandle` designates, or null when it is not the address
// of a table row that has held a device. Scripts hand handles back as plain
// integers; nothing else is ever called through.
DeviceEntry* ResolveDeviceHandle(long deviceHandle);

// The back ends, in the order a run enumerates them.
extern const BackendDescriptor kSimBackend;
extern const BackendDescriptor kLptBackend;
extern const BackendDescriptor kDiagBackend;
extern const BackendDescriptor kJtagBackend;

// What the library's unload asks of every back end, last back end first.
void UnloadBackends();

// True for a row of the simulated board, whose operations never wait.
bool DeviceIsSimulated(const DeviceEntry* row);
// True for a device the JTAG back end enumerated (a simulated device may
// report type 3 too).
bool DeviceIsJtag(const DeviceEntry* row);

// Dispatch: exactly one call through the row, its result returned.
int DeviceReadMem(DeviceEntry* row, int port, int address, int length, uint8_t* buffer);
int DeviceWriteMem(DeviceEntry* row, int port, int address, int length, const uint8_t* buffer);
int DeviceReadReg(DeviceEntry* row, int port, int reg, uint16_t* value);
int DeviceWriteReg(DeviceEntry* row, int port, int reg, uint32_t value);  // low 16 bits reach the back end
int DeviceMacReadReg(DeviceEntry* row, int offset, uint32_t* value);
int DeviceMacWriteReg(DeviceEntry* row, int offset, uint32_t value);

// The raw JTAG scans on a row: -1 at once unless the row is a device the JTAG
// back end enumerated (type 3 with its operations; a simulated device may
// report type 3 too), else the back end's result.
int DeviceJtagRawReset(const DeviceEntry* row);
int DeviceJtagRawIr(const DeviceEntry* row, const uint8_t* tdi, int tdiLength, int bits, uint8_t* tdo, int tdoLength);
int DeviceJtagRawDr(const DeviceEntry* row, const uint8_t* tdi, int tdiLength, int bits, uint8_t* tdo, int tdoLength,
                    int timeoutMs);
