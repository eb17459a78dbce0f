// Linux port access through iopl/inb/outb, confined to the registers of the
// parallel ports that discovery found. Without the privilege (or off x86) no
// access reaches the hardware: a read gives the idle level 0xFF.
#include "platform/port_io.h"

#include "platform/posix/port_access.h"

#include <array>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define QX_HAVE_PORT_IO 1
#else
#define QX_HAVE_PORT_IO 0
#endif

namespace platform {
namespace {

bool accessEnabled = false;

// Sixteen ports with four registers each is the most discovery can record.
std::array<uint32_t, 64> allowed{};
unsigned allowedCount = 0;

bool IsAllowed(uint16_t address) {
    for (unsigned i = 0; i < allowedCount; ++i) {
        if (allowed[i] == address) return true;
    }
    return false;
}

}  // namespace

namespace posix {

void AllowParallelPort(uint32_t ioBase) {
    const uint32_t registers[] = {ioBase, ioBase + 1, ioBase + 2, ioBase + 0x402};
    for (uint32_t reg : registers) {
        if (reg > 0xFFFF || IsAllowed(static_cast<uint16_t>(reg))) continue;
        if (allowedCount < allowed.size()) allowed[allowedCount++] = reg;
    }
}

}  // namespace posix

bool InitializeWinIo() {
#if QX_HAVE_PORT_IO
    accessEnabled = iopl(3) == 0;
#endif
    return accessEnabled;
}

void ShutdownWinIo() {
#if QX_HAVE_PORT_IO
    if (accessEnabled) iopl(0);
#endif
    accessEnabled = false;
}

uint8_t PortReadByte(uint16_t address) {
#if QX_HAVE_PORT_IO
    if (accessEnabled && IsAllowed(address)) return inb(address);
#else
    (void)address;
#endif
    return 0xFF;
}

void PortWriteByte(uint16_t address, uint8_t value) {
#if QX_HAVE_PORT_IO
    if (accessEnabled && IsAllowed(address)) outb(value, address);
#else
    (void)address;
    (void)value;
#endif
}

}  // namespace platform
