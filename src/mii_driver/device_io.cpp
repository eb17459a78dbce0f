// Device I/O on Linux: the device objects are this driver's own.
#include "mii_driver/mii_driver.h"

namespace platform {

DeviceHandle OpenDeviceObject(const char* name, uint32_t access, uint32_t shareMode, uint32_t disposition,
                              uint32_t flags) {
    return MiiDriverOpen(name, access, shareMode, disposition, flags);
}

bool ControlDeviceObject(DeviceHandle device, uint32_t code, const void* in, uint32_t inSize, void* out,
                         uint32_t outSize, uint32_t* returned) {
    return MiiDriverControl(device, code, in, inSize, out, outSize, returned);
}

bool CloseDeviceObject(DeviceHandle device) { return MiiDriverClose(device); }

size_t DeviceObjectNoteCount() { return MiiDriverObjectNoteCount(); }
const DeviceObjectNote* DeviceObjectNoteAt(size_t i) { return MiiDriverObjectNoteAt(i); }

}  // namespace platform
