// Placeholder until the JTAG back end lands: no adapter.
#include "jtag/jtag_backend.h"

#include "module/device_table.h"

namespace {
constexpr int kNotJtag = -1;
}

int JtagEnumerate(int, unsigned, BackendHandle*, int*, int*, int*) { return kEnumEndOfList; }
int JtagReadMem(BackendHandle, int, int, int, uint8_t*) { return kStatusFailed; }
int JtagWriteMem(BackendHandle, int, int, int, const uint8_t*) { return kStatusFailed; }
int JtagReadReg(BackendHandle, int, int, uint16_t*) { return kStatusFailed; }
int JtagWriteReg(BackendHandle, int, int, uint16_t) { return kStatusFailed; }
int JtagRawReset(const DeviceEntry* entry) { return entry->interfaceType == kInterfaceJtag ? 1 : kNotJtag; }
int JtagRawIr(const DeviceEntry* entry, const uint8_t*, int, int, uint8_t*, int) {
    return entry->interfaceType == kInterfaceJtag ? 1 : kNotJtag;
}
int JtagRawDr(const DeviceEntry* entry, const uint8_t*, int, int, uint8_t*, int, int) {
    return entry->interfaceType == kInterfaceJtag ? 1 : kNotJtag;
}
