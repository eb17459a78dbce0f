// Placeholder until the emulated parallel port lands: no port, no access.
#include "platform/lpt_discovery.h"
#include "platform/port_io.h"

namespace platform {

bool InitializeWinIo() { return true; }
void ShutdownWinIo() {}
uint8_t PortReadByte(uint16_t) { return 0xFF; }
void PortWriteByte(uint16_t, uint8_t) {}
void DiscoverParallelPorts(LptNameFilter, LptPortSink) {}

}  // namespace platform
