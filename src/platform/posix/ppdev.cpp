// Linux's user-space parallel-port interface: /dev/parportN is parportN of
// the kernel (LPT<N+1>), opened by members of the lp group. Every line
// access is one ioctl on the claimed device.
#include "platform/parport_device.h"
#include "platform/posix/ppdev_system.h"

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
    char text[32];
    explicit DevicePath(int device) { std::snprintf(text, sizeof text, "/dev/parport%d", device); }
};

__attribute__((format(printf, 2, 3))) void Note(ParportNote note, const char* format, ...) {
    if (note == nullptr) return;
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    note(text);
}

bool Denied(int error) { return error == -EACCES || error == -EPERM; }

// ENXIO and ENODEV: a node with no port behind it (the port's driver gone).
void NoteOpenFailure(ParportNote note, const DevicePath& path, int error) {
    if (Denied(error)) {
        Note(note, "no permission to open %s (needs membership of the lp group)", path.text);
    } else {
        Note(note, "%s can't be opened: %s", path.text, std::strerror(-error));
    }
}

bool Request(int handle, unsigned long request, void* arg) {
    return handle != kParportNone && posix::ppdev::Ioctl(handle, request, arg) == 0;
}

}  // namespace

bool DiscoverParportDevices(ParportNameFilter acceptName, ParportSink record, ParportNote note) {
    bool anyNode = false;
    for (int device = 0; device < kMaxDevices; ++device) {
        const DevicePath path(device);
        const int fd = posix::ppdev::Open(path.text);
        if (fd == -ENOENT) continue;
        anyNode = true;
        if (fd < 0) {
            NoteOpenFailure(note, path, fd);
            continue;
        }
        // Opening claims nothing: the port stays free until a run needs it.
        posix::ppdev::Close(fd);
        char name[16];
        std::snprintf(name, sizeof name, "LPT%d", device + 1);
        const int n = acceptName(name);
        if (n != 0) record(n, device, posix::ppdev::PortBase(device));
    }
    return anyNode;
}

int ParportClaim(int device, ParportNote note) {
    const DevicePath path(device);
    const int fd = posix::ppdev::Open(path.text);
    if (fd < 0) {
        NoteOpenFailure(note, path, fd);
        return kParportNone;
    }
    // Exclusive: no other driver (the lp printer driver) may share the port
    // while its lines carry MDIO frames.
    int error = posix::ppdev::Ioctl(fd, PPEXCL, nullptr);
    if (error == 0) error = posix::ppdev::Ioctl(fd, PPCLAIM, nullptr);
    if (error == 0) return fd;
    if (error == -EBUSY) {
        Note(note, "%s is busy: another driver or program holds the port (the printer driver lp: modprobe -r lp)",
             path.text);
    } else {
        Note(note, "%s can't be claimed: %s", path.text, std::strerror(-error));
    }
    posix::ppdev::Close(fd);
    return kParportNone;
}

void ParportRelease(int handle) {
    if (handle == kParportNone) return;
    posix::ppdev::Ioctl(handle, PPRELEASE, nullptr);
    posix::ppdev::Close(handle);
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

bool ParportSetByteMode(int handle) {
    int mode = IEEE1284_MODE_BYTE;
    return Request(handle, PPSETMODE, &mode);
}

}  // namespace platform
