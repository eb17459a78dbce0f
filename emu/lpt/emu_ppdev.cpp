// The emulated kernel behind the ppdev client's system calls
// (platform/linux/ppdev_system.h): /dev/parportN for each emulated device
// named LPT(N+1), over the same emulated port and cable that raw port I/O
// reaches, so a frame leaves the same bytes on the port whichever way it
// went.
//
// The requests act on the port as the kernel's PC-port driver does: data
// and status straight through, the control request writes only the four
// line bits, the direction request only bit 5. The driver keeps an ECP
// port in its byte mode (it restores that mode at every claim).
//
// Claims follow ppdev and the parport core: the first claim on a descriptor
// registers it with the port, and an exclusive registration (PPEXCL) is
// refused with ENXIO while any other device (the printer driver lp, another
// program's descriptor) is registered there; registration lasts until the
// descriptor is closed. An IEEE 1284 mode that PPSETMODE left behind is
// terminated at the close, as ppdev does for user space that forgot: the
// port claimed again, the termination's line change, and the wait for an
// acknowledge that an MDIO cable never gives, all in the kernel's log.
#include "emu/lpt/emu_port.h"
#include "platform/linux/ppdev_system.h"

#include <fcntl.h>
#include <linux/parport.h>
#include <sys/ioctl.h>
#include <linux/ppdev.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

constexpr int kFirstDescriptor = 1000;  // far from any real descriptor
constexpr uint8_t kDirectionInBit = 0x20;
constexpr uint8_t kControlLines = 0x0F;
constexpr uint8_t kEcrModeMask = 0xE0;
constexpr uint8_t kEcrByteMode = 0x20;
// What parport_ieee1284_terminate does to the control lines from byte mode:
// nSelectIn high, nAutoFd low (as the register holds them).
constexpr uint8_t kTerminateMask = PARPORT_CONTROL_SELECT | PARPORT_CONTROL_AUTOFD;
constexpr uint8_t kTerminateLines = PARPORT_CONTROL_SELECT;

struct OpenDevice {
    size_t device;  // index into Lpt().devices
    bool exclusive = false;
    bool registered = false;
    bool claimed = false;
    int mode = IEEE1284_MODE_COMPAT;
    int opener = 0;  // the process that opened it (its forked children share it)
};

// Never destroyed, as the library's detach may close descriptors after the
// static destructors began.
std::map<int, OpenDevice>& Descriptors() {
    static auto& open = *new std::map<int, OpenDevice>;
    return open;
}

int nextDescriptor = kFirstDescriptor;

// The kernel number N of a device named LPT(N+1); -1 for another name.
int KernelNumber(const std::string& name) {
    if (name.size() < 4) return -1;
    for (int i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(name[i])) != "LPT"[i]) return -1;
    }
    const int n = std::atoi(name.c_str() + 3);
    return n >= 1 ? n - 1 : -1;
}

// The last device with that number, as the last one discovery meets wins.
long DeviceOf(int number) {
    const auto& devices = emu::Lpt().devices;
    for (size_t i = devices.size(); i-- > 0;) {
        if (KernelNumber(devices[i].portName) == number) return static_cast<long>(i);
    }
    return -1;
}

emu::EmuParallelPort* PortOf(const emu::EmuLptDevice& device) {
    for (auto& port : emu::Lpt().ports) {
        if (port->base == device.ioBase) return port.get();
    }
    return nullptr;
}

const char* ErrnoName(int error) {
    switch (error) {
        case EACCES: return "EACCES";
        case EBUSY: return "EBUSY";
        case ENXIO: return "ENXIO";
        case EINVAL: return "EINVAL";
        case ENOTTY: return "ENOTTY";
        case EBADF: return "EBADF";
        default: return "E?";
    }
}

// A token is made only while the log is kept: with it off (a benchmark), a
// request formats nothing.
__attribute__((format(printf, 1, 2))) void Log(const char* format, ...) {
    emu::EmuKernelCalls& k = emu::Lpt().kernel;
    if (!k.log) return;
    char text[32];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    k.requests.emplace_back(text);
}

int Refuse(const char* name, int error) {
    Log("%s!%s", name, ErrnoName(error));
    return -error;
}

void EnterTheKernel(unsigned long request) {
    static const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    unsigned char scratch[8] = {};
    if (devNull >= 0) (void)!::ioctl(devNull, request, scratch);
}

void KernelMessage(const char* format, int number) {
    char text[128];
    std::snprintf(text, sizeof text, format, number, number);
    emu::Lpt().kernel.messages.emplace_back(text);
}

int KernelNumberOf(const OpenDevice& open) { return KernelNumber(emu::Lpt().devices[open.device].portName); }

// parport_register_dev_model's refusals of an exclusive device, and of any
// device once an exclusive one is there.
bool MayRegister(const OpenDevice& open) {
    const emu::EmuLptDevice& device = emu::Lpt().devices[open.device];
    bool others = device.heldByDriver, exclusiveThere = false;
    for (const auto& entry : Descriptors()) {
        const OpenDevice& other = entry.second;
        if (&other == &open || other.device != open.device || !other.registered) continue;
        others = true;
        exclusiveThere = exclusiveThere || other.exclusive;
    }
    if (open.exclusive && others) {
        KernelMessage("parport%d: cannot grant exclusive access for device ppdev%d", KernelNumberOf(open));
        return false;
    }
    return !exclusiveThere;
}

// The driver restores its saved state at every claim: an ECP port's
// extended control register back in byte mode (not an access of the
// program's, so it stays out of the port's trace).
void RestoreByteMode(const OpenDevice& open) {
    emu::EmuParallelPort* port = PortOf(emu::Lpt().devices[open.device]);
    if (port != nullptr && port->ecrAddress != 0)
        port->ecr = static_cast<uint8_t>((port->ecr & ~kEcrModeMask) | kEcrByteMode);
}

int Claim(OpenDevice& open) {
    emu::EmuLptDevice& device = emu::Lpt().devices[open.device];
    if (open.claimed) return Refuse("CLAIM", EINVAL);
    if (!open.registered) {
        if (!MayRegister(open)) return Refuse("CLAIM", ENXIO);
        open.registered = true;
    }
    if (device.claimError != 0) return Refuse("CLAIM", device.claimError);
    // A shared claim of a port another device has would wait for it; no
    // exclusive claim ever gets here, and nothing here waits.
    for (const auto& entry : Descriptors()) {
        if (entry.second.device == open.device && entry.second.claimed) return Refuse("CLAIM", EBUSY);
    }
    open.claimed = true;
    RestoreByteMode(open);
    ++emu::Lpt().kernel.claims;
    Log("CLAIM");
    return 0;
}

// ppdev's close: a mode other than compatibility left behind is negotiated
// away, on a port claimed again for it if need be.
void TerminateMode(OpenDevice& open) {
    if (!open.registered || open.mode == IEEE1284_MODE_COMPAT) return;
    emu::EmuParallelPort* port = PortOf(emu::Lpt().devices[open.device]);
    const int number = KernelNumberOf(open);
    if (port != nullptr) {
        const uint8_t control = static_cast<uint8_t>((port->control & ~kTerminateMask) | kTerminateLines);
        port->Write(port->base + emu::EmuParallelPort::kControl, control);
    }
    // Event 24: the peripheral pulls nAck low; an MDIO cable never does.
    KernelMessage("parport%d: Timeout at event 24", number);
    KernelMessage("ppdev%d: negotiated back to compatibility mode because user-space forgot", number);
    open.mode = IEEE1284_MODE_COMPAT;
}

int Request(OpenDevice& open, unsigned long request, void* arg) {
    if (request == PPEXCL) {
        if (open.registered) return Refuse("EXCL", EINVAL);
        open.exclusive = true;
        Log("EXCL");
        return 0;
    }
    if (request == PPCLAIM) return Claim(open);
    if (request == PPRELEASE) {
        if (!open.claimed) return Refuse("RELEASE", EINVAL);
        open.claimed = false;
        ++emu::Lpt().kernel.releases;
        Log("RELEASE");
        return 0;
    }
    emu::EmuLptDevice& device = emu::Lpt().devices[open.device];
    // Everything else needs the port claimed first.
    emu::EmuParallelPort* port = PortOf(device);
    const char* name = request == PPWDATA      ? "WDATA"
                       : request == PPRDATA    ? "RDATA"
                       : request == PPRSTATUS  ? "RSTATUS"
                       : request == PPWCONTROL ? "WCONTROL"
                       : request == PPDATADIR  ? "DATADIR"
                       : request == PPSETMODE  ? "SETMODE"
                                               : nullptr;
    if (name == nullptr) return Refuse("?", ENOTTY);
    if (!open.claimed) return Refuse(name, EINVAL);
    const uint16_t base = port != nullptr ? port->base : 0;
    auto* byte = static_cast<unsigned char*>(arg);
    if (request == PPWDATA) {
        Log("%s=%02X", name, *byte);
        if (port != nullptr) port->Write(base + emu::EmuParallelPort::kData, *byte);
    } else if (request == PPRDATA || request == PPRSTATUS) {
        const uint16_t offset = request == PPRDATA ? emu::EmuParallelPort::kData : emu::EmuParallelPort::kStatus;
        *byte = port != nullptr ? port->Read(base + offset) : 0xFF;
        Log("%s", name);
    } else if (request == PPWCONTROL) {
        Log("%s=%02X", name, *byte);
        if (port != nullptr) {
            uint8_t control = static_cast<uint8_t>((port->control & ~kControlLines) | (*byte & kControlLines));
            // The driver turns the lines for a program that sets bit 5 here.
            if ((*byte & kDirectionInBit) != 0) control |= kDirectionInBit;
            port->Write(base + emu::EmuParallelPort::kControl, control);
        }
    } else if (request == PPDATADIR) {
        const int reverse = *static_cast<int*>(arg);
        Log("DATADIR=%d", reverse != 0 ? 1 : 0);
        if (port != nullptr) {
            const uint8_t control = static_cast<uint8_t>(reverse != 0 ? port->control | kDirectionInBit
                                                                      : port->control & ~kDirectionInBit);
            port->Write(base + emu::EmuParallelPort::kControl, control);
        }
    } else {
        // The mode is only recorded, to be negotiated away at the close.
        const int mode = *static_cast<int*>(arg);
        if (mode == IEEE1284_MODE_BYTE) {
            Log("SETMODE=BYTE");
        } else {
            Log("SETMODE=%d", mode);
        }
        open.mode = mode;
    }
    return 0;
}

}  // namespace

namespace platform::linux_os::ppdev {

int Open(const char* path) {
    emu::EmuLpt& lpt = emu::Lpt();
    int number = -1;
    if (!lpt.kernelDevices || std::sscanf(path, "/dev/parport%d", &number) != 1) return -ENOENT;
    const long device = DeviceOf(number);
    if (device < 0) return -ENOENT;
    if (lpt.devices[static_cast<size_t>(device)].openError != 0) return -lpt.devices[static_cast<size_t>(device)].openError;
    const int fd = nextDescriptor++;
    Descriptors()[fd] = OpenDevice{static_cast<size_t>(device)};
    Descriptors()[fd].opener = lpt.kernel.process;
    ++lpt.kernel.opens;
    ++lpt.kernel.openNow;
    return fd;
}

int Ioctl(int fd, unsigned long request, void* arg) {
    emu::EmuLpt& lpt = emu::Lpt();
    ++lpt.kernel.ioctls;
    if (lpt.kernelSyscallCost) EnterTheKernel(request);
    auto it = Descriptors().find(fd);
    if (it == Descriptors().end()) return Refuse("?", EBADF);
    return Request(it->second, request, arg);
}

// Closing a claimed device releases its port, as the kernel does. A forked
// child's close of its copy leaves the open file to the parent; the
// emulated descriptors are one table, so it is the owner's close alone that
// reaches here (the client closes nothing it does not own but its copy).
void Close(int fd) {
    auto it = Descriptors().find(fd);
    if (it == Descriptors().end()) return;
    if (emu::Lpt().kernel.process != it->second.opener) {
        ++emu::Lpt().kernel.closes;
        return;
    }
    TerminateMode(it->second);
    if (it->second.claimed) ++emu::Lpt().kernel.releases;
    Descriptors().erase(it);
    ++emu::Lpt().kernel.closes;
    --emu::Lpt().kernel.openNow;
}

int ProcessId() { return emu::Lpt().kernel.process; }

uint32_t PortBase(int device) {
    const long index = DeviceOf(device);
    if (index < 0) return 0;
    const emu::EmuLptDevice& d = emu::Lpt().devices[static_cast<size_t>(index)];
    return d.hasIoResource ? d.ioBase : 0;
}

}  // namespace platform::linux_os::ppdev
