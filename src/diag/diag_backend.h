// The client of the MAC chip's diagnostic driver: the operations of
// InterfaceType 2, the MAC register pair and the close at unload.
#pragma once

#include "contract/backend.h"

#include <cstddef>
#include <cstdint>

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

// What the system said of the driver's ports beyond its replies, for a tool
// to show: `row` is the port-table row (the back-end handle) a note
// describes, -1 for a note about no listed port. The texts stay valid until
// the tables are emptied.
struct DiagNote {
    int row;
    const char* subject;
    const char* text;
};
size_t DiagAccessNoteCount();
bool DiagAccessNoteAt(size_t i, DiagNote* note);
