// The module's twelve functions below the Python glue: each takes the parsed
// arguments, makes its one call and gives what the glue packs into the result.
//
// A deviceHandle that is not the address of a table row that has held a
// device is refused with nothing touched: status 1 (a register read gives
// 0xDEAD), or for the raw JTAG functions -1, as for any row that is not a JTAG
// device, since their 1 means that a poll saw the error bit or timed out.
#pragma once

#include <cstddef>
#include <cstdint>

struct DeviceListing {
    int status;  // the other fields are set only with status 0
    long deviceHandle;
    int interfaceType;
    int interfaceAddress;
    int numPorts;
};

int ModulePhySetConfig(int simulation, int secondValue, int lptPortMask, int useDiagDriver, int useJtag,
                       int lptCableType);
DeviceListing ModulePhyEnumDevice(int index);
// False when a call with `deviceHandle` can't wait: a handle that names no
// row is refused at once, and the simulated board answers at once.
bool ModuleCallMayWait(long deviceHandle);
int ModulePhyReadMem(long deviceHandle, int port, int address, uint8_t* buffer, int length);
int ModulePhyWriteMem(long deviceHandle, int port, int address, const uint8_t* buffer, int length);
// *value is zero-extended from 16 bits.
int ModulePhyReadReg(long deviceHandle, int port, int reg, int* value);
// Only the low 16 bits of value are written.
int ModulePhyWriteReg(long deviceHandle, int port, int reg, int value);
// *value is the 32-bit register as a signed 32-bit number: bit 31 reads negative.
int ModuleMacReadReg(long deviceHandle, int offset, long* value);
// value is taken modulo 2^32.
int ModuleMacWriteReg(long deviceHandle, int offset, unsigned long value);
long ModuleGetLptPortMap();
int ModulePhyJtagReset(long deviceHandle);
// The bytes of each buffer a raw scan of `bits` bits reads or writes, the
// first bit in bit 0 of the first byte; 0 for a count the scans refuse
// whatever the buffers hold.
size_t ModuleJtagScanBytes(int bits);
// The bytes of tdo a raw scan that gave `result` may have written: none when
// it was refused before the adapter was called.
size_t ModuleJtagScanWritten(int result, int bits);
int ModulePhyJtagIR(long deviceHandle, const uint8_t* tdi, int tdiLength, int bits, uint8_t* tdo, int tdoLength);
int ModulePhyJtagDR(long deviceHandle, const uint8_t* tdi, int tdiLength, int bits, uint8_t* tdo, int tdoLength,
                    int timeoutMs);

// One reason the latest configuration run kept (QXAccessNotes), in the run's
// order: the parallel ports its mask named, the diagnostic driver, the JTAG adapters.
struct AccessNote {
    const char* transport;  // "lpt", "diag", "jtag" (static text)
    char subject[64];       // "/dev/parport0", "LPT1", "eth0"
    char text[192];
    int device;             // the device-table row (as ModulePhyEnumDevice counts) it describes, -1 for none
};
// Gathers the notes afresh (what ended a JTAG operation since the run is
// among them) and gives their number.
size_t ModuleAccessNoteCount();
// Null past the end; valid until the next count or configuration run.
const AccessNote* ModuleAccessNoteAt(size_t i);
