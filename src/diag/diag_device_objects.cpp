// The client's transport over the MAC driver's device objects: the names
// opened in their order, the port query on each, and one I/O control block
// per request (diag_protocol.h). The port words are the driver's: the
// module's port number, its BroadcastFlag and, for clause 45, bit 29 with
// the MMD in bits 20 to 16, passed on as the script gave them.
#include "diag/diag_transport.h"

#include "diag/diag_protocol.h"
#include "platform/device_io.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace diag {
namespace {

using Handle = platform::DeviceHandle;

// Ten numbered device objects, then the one named after the MAC chip. The
// digit is the character just before the final colon.
constexpr char kNumberedDeviceName[] = "\\\\.\\QXDIAG0:";
constexpr size_t kDigitAt = sizeof(kNumberedDeviceName) - 3;
constexpr int kNumberedDevices = 10;
constexpr char kMacDeviceName[] = "\\\\.\\QXDIAG_MACOR:";

// Exclusive, synchronous access to an existing device object.
constexpr uint32_t kOpenAccess = platform::kDeviceRead | platform::kDeviceWrite;
constexpr uint32_t kShareExclusive = 0;
constexpr uint32_t kSynchronousIo = 0;

// Room for more than the eleven names ever opened.
constexpr size_t kMaxHandles = 32;
static_assert(kNumberedDevices + 1 <= kMaxHandles, "every device object that opens is kept");

// The clause-45 marker of the driver's port word, and where the MMD goes.
constexpr uint32_t kClause45Bit = 0x20000000u;
constexpr unsigned kMmdShift = 16;

constexpr uint32_t kPhyValueMask = 0xFFFF;

struct DiagHandleListState {
    Handle handles[kMaxHandles];
    size_t count;
};

DiagHandleListState DiagHandleList;
// The client's table took its last port: later handles are opened, not asked.
bool tableFull = false;

bool Request(Handle handle, uint32_t code, const void* in, size_t inSize, void* out, size_t outSize) {
    uint32_t returned = 0;
    return platform::ControlDeviceObject(handle, code, in, static_cast<uint32_t>(inSize), out,
                                         static_cast<uint32_t>(outSize), &returned);
}

Handle HandleOf(const TransportPort& port) { return reinterpret_cast<Handle>(port.link); }

// A port reported on the null handle is sent nothing.
bool Send(const TransportPort& port, uint32_t code, const void* in, size_t inSize, void* out, size_t outSize) {
    if (HandleOf(port) == nullptr) return false;
    return Request(HandleOf(port), code, in, inSize, out, outSize);
}

void DiagScanPorts(Handle handle, TransportPortSink sink) {
    for (uint32_t index = 0; index < kPortQueryLimit && !tableFull; ++index) {
        const auto query = Words<1>({index});
        // Cleared first, so a short reply reads as no port.
        std::array<uint8_t, kPortInfoOutBytes> reply{};
        if (!Request(handle, DIAG_IOCTL_PORT_INFO, query.data(), query.size(), reply.data(), reply.size())) return;
        const DiagPortInfo info = ParsePortInfo(reply);
        if (info.present != kPortPresent) continue;
        tableFull = !sink({reinterpret_cast<uintptr_t>(handle), info.portId, info.portCount, info.interfaceAddress});
    }
}

uint32_t PortWord(const PhyRegister& where) {
    return where.clause45 ? where.port | kClause45Bit | where.mmd << kMmdShift : where.port;
}

}  // namespace

void TransportOpen(TransportPortSink sink) {
    char name[sizeof(kNumberedDeviceName)];
    std::copy(std::begin(kNumberedDeviceName), std::end(kNumberedDeviceName), name);
    auto tryOpen = [sink](const char* deviceName) {
        Handle handle = platform::OpenDeviceObject(deviceName, kOpenAccess, kShareExclusive,
                                                   platform::kOpenExistingObject, kSynchronousIo);
        if (handle == platform::kNoDevice) return;
        DiagHandleList.handles[DiagHandleList.count++] = handle;
        DiagScanPorts(handle, sink);
    };
    for (int digit = 0; digit < kNumberedDevices; ++digit) {
        name[kDigitAt] = static_cast<char>('0' + digit);
        tryOpen(name);
    }
    tryOpen(kMacDeviceName);
}

bool TransportPhyRead(const TransportPort& port, const PhyRegister& where, uint16_t* value) {
    const auto block = Words<3>({port.portId, PortWord(where), where.reg});
    // Cleared first: a short reply reads as 0.
    std::array<uint8_t, kPhyReadOutBytes> reply{};
    if (!Send(port, DIAG_IOCTL_PHY_READ, block.data(), block.size(), reply.data(), reply.size())) return false;
    *value = static_cast<uint16_t>(GetWord(reply.data()) & kPhyValueMask);
    return true;
}

bool TransportPhyWrite(const TransportPort& port, const PhyRegister& where, uint16_t value) {
    const auto block = Words<4>({port.portId, PortWord(where), where.reg, value});
    return Send(port, DIAG_IOCTL_PHY_WRITE, block.data(), block.size(), nullptr, 0);
}

bool TransportMemRead(const TransportPort& port, uint32_t portNumber, uint32_t address, uint32_t length,
                      uint8_t* buffer) {
    const auto block = Words<4>({port.portId, portNumber, address, length});
    // The whole length in one request, straight into the caller's buffer.
    return Send(port, DIAG_IOCTL_MEM_READ, block.data(), block.size(), buffer, length);
}

bool TransportMemWrite(const TransportPort& port, uint32_t portNumber, uint32_t address, uint32_t length,
                       const uint8_t* data) {
    uint32_t remaining = length;
    uint32_t current = address;
    const uint8_t* source = data;
    // At least one chunk: a zero-length write still sends one request.
    do {
        const uint32_t n = std::min<uint32_t>(remaining, kMemWriteChunkBytes);
        const DiagMemWriteRequest block = BuildMemWriteRequest(port.portId, portNumber, current, n, source);
        // Chunks already sent stay written.
        if (!Send(port, DIAG_IOCTL_MEM_WRITE, block.data(), block.size(), nullptr, 0)) return false;
        remaining -= n;
        current += n;
        source += n;
    } while (remaining != 0);
    return true;
}

// MAC requests carry 0 where the PHY requests carry the port.
bool TransportMacRead(const TransportPort& port, uint32_t offset, uint32_t* value) {
    const auto block = Words<3>({port.portId, 0, offset});
    std::array<uint8_t, kMacReadOutBytes> reply{};
    if (!Send(port, DIAG_IOCTL_MAC_READ, block.data(), block.size(), reply.data(), reply.size())) return false;
    *value = GetWord(reply.data());
    return true;
}

bool TransportMacWrite(const TransportPort& port, uint32_t offset, uint32_t value) {
    const auto block = Words<4>({port.portId, 0, offset, value});
    return Send(port, DIAG_IOCTL_MAC_WRITE, block.data(), block.size(), nullptr, 0);
}

void TransportClose() {
    for (size_t i = 0; i < DiagHandleList.count; ++i) {
        Handle handle = DiagHandleList.handles[i];
        DiagHandleList.handles[i] = nullptr;
        platform::CloseDeviceObject(handle);
    }
    DiagHandleList.count = 0;
}

// The driver says nothing beyond its replies.

const TransportNote* TransportNoteAt(size_t) { return nullptr; }

}  // namespace diag
