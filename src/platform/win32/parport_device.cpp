// Windows lends no parallel port to a program through a device of its own
// driver here: the port is reached by direct port I/O (port_io.h) alone.
#include "platform/parport_device.h"

namespace platform {

bool DiscoverParportDevices(ParportNameFilter, ParportSink, ParportNote) { return false; }

int ParportClaim(int, ParportNote) { return kParportNone; }

bool ParportClaimedHere(int) { return false; }

void ParportRelease(int) {}

bool ParportWriteData(int, uint8_t) { return false; }
bool ParportWriteControl(int, uint8_t) { return false; }
bool ParportReadData(int, uint8_t*) { return false; }
bool ParportReadStatus(int, uint8_t*) { return false; }
bool ParportSetDataDirection(int, bool) { return false; }

}  // namespace platform
