// The client of the MAC chip's diagnostic driver: the operations of
// InterfaceType 2, the MAC register pair and the close at unload.
#pragma once

#include "contract/backend.h"

#include <cstddef>
#include <cstdint>

// Clause 45 in the port argument of the register operations: bit 29, with
// the MMD in bits 20 to 16 (the register is then any 16-bit register of
// that MMD); the rest is the port number with its flags.
constexpr uint32_t kDiagPortClause45 = 0x20000000u;
constexpr unsigned kDiagPortMmdShift = 16;

int DiagEnumerate(int first, unsigned index, BackendHandle* handle, int* interfaceType, int* interfaceAddress,
                  int* portCount);
int DiagReadMem(BackendHandle handle, int port, int address, int length, uint8_t* buffer);
int DiagWriteMem(BackendHandle handle, int port, int address, int length, const uint8_t* buffer);
int DiagReadReg(BackendHandle handle, int port, int reg, uint16_t* value);
int DiagWriteReg(BackendHandle handle, int port, int reg, uint16_t value);

// `handle` is taken as a row index of the port table; any other value (the
// record addresses of the other back ends) is refused with 1 and no value.
int DiagMacReadReg(BackendHandle handle, int offset, uint32_t* value);
int DiagMacWriteReg(BackendHandle handle, int offset, uint32_t value);

// Closes every driver handle and empties the tables; later enumerations end at once.
void DiagCloseAll();

// What the transport learned beyond the driver's ports, for a tool to show: `row` is the port-table row (the back-end handle) a note
// describes, -1 for a note about no listed port. The texts stay valid until
// the tables are emptied.
struct DiagNote {
    int row;
    const char* subject;
    const char* text;
};
bool DiagAccessNoteAt(size_t i, DiagNote* note);
