// Placeholder until the simulated board lands: the simulation lists nothing.
#include "sim/sim_backend.h"

int SimEnumerate(int, unsigned, BackendHandle* handle, int*, int*, int*) {
    *handle = 0;
    return kEnumEndOfList;
}
int SimReadMem(BackendHandle, int, int, int, uint8_t*) { return kStatusOk; }
int SimWriteMem(BackendHandle, int, int, int, const uint8_t*) { return kStatusOk; }
int SimReadReg(BackendHandle, int, int, uint16_t* value) {
    *value = kReadFailedMarker;
    return kStatusFailed;
}
int SimWriteReg(BackendHandle, int, int, uint16_t) { return kStatusFailed; }
