// Placeholder until the driver client lands: no driver devices.
#include "diag/diag_backend.h"

int DiagEnumerate(int, unsigned, BackendHandle*, int*, int*, int*) { return kEnumEndOfList; }
int DiagReadMem(BackendHandle, int, int, int, uint8_t*) { return kStatusFailed; }
int DiagWriteMem(BackendHandle, int, int, int, const uint8_t*) { return kStatusFailed; }
int DiagReadReg(BackendHandle, int, int, uint16_t*) { return kStatusFailed; }
int DiagWriteReg(BackendHandle, int, int, uint16_t) { return kStatusFailed; }
int DiagMacReadReg(BackendHandle, int, uint32_t*) { return kStatusFailed; }
int DiagMacWriteReg(BackendHandle, int, uint32_t) { return kStatusFailed; }
void DiagCloseAll() {}
