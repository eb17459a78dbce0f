// Linux's user-space parallel-port interface: /dev/parportN is parportN of
// the kernel (LPT<N+1>), opened by members of the lp group. Every line
// access is one ioctl on the claimed device.
#include "platform/parport_device.h"
#include "platform/linux/ppdev_system.h"

#include <linux/parport.h>
#include <sys/ioctl.h>  // the _IO macros linux/ppdev.h builds its requests with
#include <linux/ppdev.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

// parport0 to parport15: LPT1 to LPT16, all the port table can hold.
constexpr int kMaxDevices = 16;

struct DevicePath {
    int device;
    char text[32];
    explicit DevicePath(int number) : device(number) {
        std::snprintf(text, sizeof text, "/dev/parport%d", number);
    }
};

__attribute__((format(printf, 3, 4))) void Note(ParportNote note, const DevicePath& path, const char* format,
                                                ...) {
    if (note == nullptr) return;
    char text[192];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    note(path.device, path.text, text);
}

bool Denied(int error) { return error == -EACCES || error == -EPERM; }

// ENXIO and ENODEV at the open: a node with no driver behind it (ppdev not
// loaded, or the port's driver gone).
void NoteOpenFailure(ParportNote note, const DevicePath& path, int error) {
    if (Denied(error)) {
        Note(note, path, "no permission to open %s (needs membership of the lp group)", path.text);
    } else {
        Note(note, path, "%s can't be opened: %s", path.text, std::strerror(-error));
    }
}

// What an exclusive claim's refusal means: the kernel grants PPEXCL only on
// a port no other driver or program has registered with, and answers ENXIO
// otherwise ("cannot grant exclusive access" in its log).
void NoteClaimFailure(ParportNote note, const DevicePath& path, int error) {
    if (error == -ENXIO) {
        Note(note, path,
             "%s is held by another driver or program (the printer driver lp loads at boot on Debian through "
             "cups-filters)",
             path.text);
    } else {
        Note(note, path, "%s can't be claimed: %s", path.text, std::strerror(-error));
    }
}

// The claims this process made, by descriptor: a forked child inherits the
// descriptors, and a request or release it sent on one would act on the
// parent's claim, since both share the one open file.
struct Claim {
    int handle = kParportNone;
    int owner = 0;
};
Claim claims[kMaxDevices];

Claim* ClaimOf(int handle) {
    if (handle == kParportNone) return nullptr;
    for (Claim& claim : claims) {
        if (claim.handle == handle) return &claim;
    }
    return nullptr;
}

// A stale entry for the same descriptor number (a forked child's copy of
// its parent's claim, closed since) is the new claim's; else a free one.
Claim* SlotFor(int handle) {
    if (Claim* claim = ClaimOf(handle)) return claim;
    for (Claim& claim : claims) {
        if (claim.handle == kParportNone) return &claim;
    }
    return nullptr;
}

bool Owned(int handle) {
    const Claim* claim = ClaimOf(handle);
    return claim != nullptr && claim->owner == linux_os::ppdev::ProcessId();
}

bool Request(int handle, unsigned long request, void* arg) {
    return Owned(handle) && linux_os::ppdev::Ioctl(handle, request, arg) == 0;
}

}  // namespace

bool DiscoverParportDevices(ParportNameFilter acceptName, ParportSink record, ParportNote note) {
    bool anyNode = false;
    for (int device = 0; device < kMaxDevices; ++device) {
        const DevicePath path(device);
        const int fd = linux_os::ppdev::Open(path.text);
        if (fd == -ENOENT) continue;
        anyNode = true;
        if (fd < 0) {
            NoteOpenFailure(note, path, fd);
            continue;
        }
        // Opening claims nothing: the port stays free until a run needs it.
        linux_os::ppdev::Close(fd);
        char name[16];
        std::snprintf(name, sizeof name, "LPT%d", device + 1);
        const int n = acceptName(name);
        if (n != 0) record(n, device, linux_os::ppdev::PortBase(device));
    }
    return anyNode;
}

int ParportClaim(int device, ParportNote note) {
    const DevicePath path(device);
    const int fd = linux_os::ppdev::Open(path.text);
    if (fd < 0) {
        NoteOpenFailure(note, path, fd);
        return kParportNone;
    }
    Claim* slot = SlotFor(fd);
    // Exclusive: no other driver (the lp printer driver) may share the port
    // while its lines carry MDIO frames.
    int error = slot != nullptr ? linux_os::ppdev::Ioctl(fd, PPEXCL, nullptr) : -EMFILE;
    if (error == 0) error = linux_os::ppdev::Ioctl(fd, PPCLAIM, nullptr);
    if (error == 0) {
        *slot = Claim{fd, linux_os::ppdev::ProcessId()};
        return fd;
    }
    NoteClaimFailure(note, path, error);
    linux_os::ppdev::Close(fd);
    return kParportNone;
}

bool ParportClaimedHere(int handle) { return Owned(handle); }

void ParportRelease(int handle) {
    if (handle == kParportNone) return;
    Claim* claim = ClaimOf(handle);
    if (claim != nullptr && Owned(handle)) {
        linux_os::ppdev::Ioctl(handle, PPRELEASE, nullptr);
        *claim = Claim{};
    }
    linux_os::ppdev::Close(handle);
}

bool ParportWriteData(int handle, uint8_t value) {
    unsigned char byte = value;
    return Request(handle, PPWDATA, &byte);
}

bool ParportWriteControl(int handle, uint8_t lines) {
    unsigned char byte = static_cast<unsigned char>(lines & 0x0F);
    return Request(handle, PPWCONTROL, &byte);
}

bool ParportReadData(int handle, uint8_t* value) {
    unsigned char byte = 0;
    if (!Request(handle, PPRDATA, &byte)) return false;
    *value = byte;
    return true;
}

bool ParportReadStatus(int handle, uint8_t* value) {
    unsigned char byte = 0;
    if (!Request(handle, PPRSTATUS, &byte)) return false;
    *value = byte;
    return true;
}

bool ParportSetDataDirection(int handle, bool input) {
    int reverse = input ? 1 : 0;
    return Request(handle, PPDATADIR, &reverse);
}

}  // namespace platform
