// Linux port access through iopl/inb/outb. Without the privilege (or off x86)
// no access reaches the hardware: a read gives the idle level 0xFF.
#include "platform/port_io.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define QX_HAVE_PORT_IO 1
#else
#define QX_HAVE_PORT_IO 0
#endif

namespace platform {
namespace {

bool accessEnabled = false;

}  // namespace

bool EnablePortAccess() {
#if QX_HAVE_PORT_IO
    if (!accessEnabled) accessEnabled = iopl(3) == 0;
#endif
    return accessEnabled;
}

void DisablePortAccess() {
#if QX_HAVE_PORT_IO
    if (accessEnabled) iopl(0);
#endif
    accessEnabled = false;
}

uint8_t PortReadByte(uint16_t address) {
#if QX_HAVE_PORT_IO
    if (accessEnabled) return inb(address);
#else
    (void)address;
#endif
    return 0xFF;
}

void PortWriteByte(uint16_t address, uint8_t value) {
#if QX_HAVE_PORT_IO
    if (accessEnabled) outb(value, address);
#else
    (void)address;
    (void)value;
#endif
}

}  // namespace platform
