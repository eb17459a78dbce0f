// Linux port access through ioperm (iopl where ioperm can't reach a range)
// and inb/outb. Only a process that already holds the privilege
// (CAP_SYS_RAWIO) gets it; without it (or off x86) no access reaches the
// hardware and a read gives the idle level 0xFF.
//
// The kernel keeps the permission per thread, and a module call may come
// from any of the interpreter's threads: each thread is granted the same
// ranges at its first access, and one that is refused never executes an
// inb or outb (which would fault).
#include "platform/port_io.h"

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define QX_HAVE_PORT_IO 1
#else
#define QX_HAVE_PORT_IO 0
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

// Sixteen ports of two ranges each is the most the back end asks for.
constexpr unsigned kMaxRanges = 32;

PortRange granted[kMaxRanges];
unsigned grantedCount = 0;
bool accessEnabled = false;
// Bumped by every enable and disable, so a thread sees that its grant is stale.
unsigned generation = 0;

PortAccessRefusal refusal = PortAccessRefusal::kNone;

thread_local unsigned threadGeneration = ~0u;
thread_local bool threadAllowed = false;
thread_local bool threadUsedIopl = false;

// A locked-down kernel (integrity or confidentiality, as Secure Boot sets
// it) refuses raw port I/O with EPERM even to root; the file shows the
// level in brackets: "none [integrity] confidentiality".
bool LockedDown() {
    FILE* file = std::fopen("/sys/kernel/security/lockdown", "r");
    if (file == nullptr) return false;
    char text[128] = "";
    const bool read = std::fgets(text, sizeof text, file) != nullptr;
    std::fclose(file);
    return read && std::strstr(text, "[none]") == nullptr && std::strchr(text, '[') != nullptr;
}

PortAccessRefusal RefusalOf(int error) {
    if (error == ENOSYS) return PortAccessRefusal::kNotInKernel;
    if (error == EPERM) return LockedDown() ? PortAccessRefusal::kLockdown : PortAccessRefusal::kNoPrivilege;
    return PortAccessRefusal::kRefused;
}

#if QX_HAVE_PORT_IO
// Grants the calling thread every recorded range. ioperm covers the whole
// 16-bit space on current kernels; a kernel whose bitmap stops short
// answers EINVAL, and only then is iopl asked instead.
bool GrantThisThread() {
    bool needIopl = false;
    for (unsigned i = 0; i < grantedCount; ++i) {
        if (ioperm(granted[i].first, granted[i].count, 1) == 0) continue;
        if (errno != EINVAL) {
            refusal = RefusalOf(errno);
            return false;
        }
        needIopl = true;
    }
    if (needIopl) {
        if (iopl(3) != 0) {
            refusal = RefusalOf(errno);
            return false;
        }
        threadUsedIopl = true;
    }
    return true;
}

void WithdrawThisThread() {
    for (unsigned i = 0; i < grantedCount; ++i) ioperm(granted[i].first, granted[i].count, 0);
    if (threadUsedIopl) iopl(0);
    threadUsedIopl = false;
}

bool ThreadMayAccess() {
    if (!accessEnabled) return false;
    if (threadGeneration != generation) {
        threadGeneration = generation;
        threadAllowed = GrantThisThread();
    }
    return threadAllowed;
}
#endif

}  // namespace

bool EnablePortAccess(const PortRange* ranges, unsigned count) {
#if QX_HAVE_PORT_IO
    if (accessEnabled) return true;
    grantedCount = 0;
    for (unsigned i = 0; i < count && grantedCount < kMaxRanges; ++i) {
        if (ranges[i].count > 0) granted[grantedCount++] = ranges[i];
    }
    if (grantedCount == 0) return false;
    refusal = PortAccessRefusal::kNone;
    ++generation;
    accessEnabled = true;
    threadGeneration = generation;
    threadAllowed = GrantThisThread();
    if (!threadAllowed) {
        WithdrawThisThread();
        accessEnabled = false;
        grantedCount = 0;
    }
    return accessEnabled;
#else
    (void)ranges;
    (void)count;
    refusal = PortAccessRefusal::kNotInKernel;
    return false;
#endif
}

PortAccessRefusal PortAccessRefusalReason() { return refusal; }

// Withdraws the calling thread's grant; the other threads' grants are stale
// from now on and are never used again.
void DisablePortAccess() {
#if QX_HAVE_PORT_IO
    if (accessEnabled && threadAllowed && threadGeneration == generation) WithdrawThisThread();
    ++generation;
#endif
    accessEnabled = false;
    grantedCount = 0;
}

uint8_t PortReadByte(uint16_t address) {
#if QX_HAVE_PORT_IO
    if (ThreadMayAccess()) return inb(address);
#else
    (void)address;
#endif
    return kPortIdleLevel;
}

void PortWriteByte(uint16_t address, uint8_t value) {
#if QX_HAVE_PORT_IO
    if (ThreadMayAccess()) outb(value, address);
#else
    (void)address;
    (void)value;
#endif
}

}  // namespace platform
