// Placeholder until the parallel-port back end lands: no ports.
#include "lpt/lpt_backend.h"

#include "lpt/mem_window.h"

uint32_t LptInit() { return 0; }
void LptDelay() {}

int LptEnumerate(int, unsigned, BackendHandle*, int*, int*, int*) { return kEnumEndOfList; }
int LptReadReg(BackendHandle, int, int, uint16_t* value) {
    *value = 0xFFFF;
    return kStatusOk;
}
int LptWriteReg(BackendHandle, int, int, uint16_t) { return kStatusOk; }
int LptReadMem(BackendHandle handle, int port, int address, int length, uint8_t* buffer) {
    return MemWindowRead(LptReadReg, LptWriteReg, handle, port, address, static_cast<unsigned>(length), buffer);
}
int LptWriteMem(BackendHandle handle, int port, int address, int length, const uint8_t* buffer) {
    return MemWindowWrite(LptReadReg, LptWriteReg, handle, port, address, static_cast<unsigned>(length), buffer);
}
