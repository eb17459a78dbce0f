// The client of the MAC chip's diagnostic driver. Device objects are opened
// and scanned once per process, inside the first enumeration; the rows of the
// port table are the back-end handles the module receives.
#include "diag/diag_backend.h"

#include "diag/diag_protocol.h"
#include "platform/device_io.h"

#include <algorithm>
#include <cstddef>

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
// Row indexes are handed out as back-end handles; the other back ends' handles
// are record addresses, never this small.
constexpr uint32_t kMaxPortRows = 32;

constexpr uint32_t kPhyValueMask = 0xFFFF;
constexpr uint32_t kMacReadFailedMarker = 0x0000DEAD;

struct DiagHandleListState {
    Handle handles[kMaxHandles];
    size_t count;
};

struct DiagPortRow {
    Handle handle;  // the device object on which the port was reported
    uint32_t portId;
    uint32_t portCount;
    uint32_t interfaceAddress;
};

struct DiagPortTableState {
    DiagPortRow rows[kMaxPortRows];
    uint32_t count;
};

DiagHandleListState DiagHandleList;
DiagPortTableState DiagPortTable;
bool diagOpenDone = false;

bool Request(Handle handle, uint32_t code, const void* in, size_t inSize, void* out, size_t outSize) {
    uint32_t returned = 0;
    return platform::ControlDeviceObject(handle, code, in, static_cast<uint32_t>(inSize), out,
                                         static_cast<uint32_t>(outSize), &returned);
}

void DiagScanPorts(Handle handle) {
    for (uint32_t index = 0; index < diag::kPortQueryLimit; ++index) {
        if (DiagPortTable.count == kMaxPortRows) return;
        const auto query = diag::Words<1>({index});
        // Cleared first, so a short reply reads as no port.
        std::array<uint8_t, diag::kPortInfoOutBytes> reply{};
        if (!Request(handle, diag::DIAG_IOCTL_PORT_INFO, query.data(), query.size(), reply.data(), reply.size()))
            return;
        const diag::DiagPortInfo info = diag::ParsePortInfo(reply);
        if (info.present != diag::kPortPresent) continue;
        DiagPortTable.rows[DiagPortTable.count++] = {handle, info.portId, info.portCount, info.interfaceAddress};
    }
}

void DiagOpenDevices() {
    char name[sizeof(kNumberedDeviceName)];
    std::copy(std::begin(kNumberedDeviceName), std::end(kNumberedDeviceName), name);
    auto tryOpen = [](const char* deviceName) {
        Handle handle = platform::OpenDeviceObject(deviceName, kOpenAccess, kShareExclusive,
                                                   platform::kOpenExistingObject, kSynchronousIo);
        if (handle == platform::kNoDevice) return;
        DiagHandleList.handles[DiagHandleList.count++] = handle;
        DiagScanPorts(handle);
    };
    for (int digit = 0; digit < kNumberedDevices; ++digit) {
        name[kDigitAt] = static_cast<char>('0' + digit);
        tryOpen(name);
    }
    tryOpen(kMacDeviceName);
    diagOpenDone = true;
}

// The common start of every request: the row for `handle`, or null when the
// handle is no row index (nothing is written then).
const DiagPortRow* RowFor(BackendHandle handle) {
    if (handle >= DiagPortTable.count) return nullptr;
    return &DiagPortTable.rows[handle];
}

bool Send(const DiagPortRow& row, uint32_t code, const void* in, size_t inSize, void* out, size_t outSize) {
    if (row.handle == nullptr) return false;
    return Request(row.handle, code, in, inSize, out, outSize);
}

uint32_t Word(int value) { return static_cast<uint32_t>(value); }

}  // namespace

int DiagEnumerate(int /*first*/, unsigned index, BackendHandle* handle, int* interfaceType, int* interfaceAddress,
                  int* portCount) {
    if (!diagOpenDone) DiagOpenDevices();
    if (index >= DiagPortTable.count) return kEnumEndOfList;
    const DiagPortRow& row = DiagPortTable.rows[index];
    *handle = index;
    *interfaceType = kInterfaceDiag;
    *interfaceAddress = static_cast<int>(row.interfaceAddress);
    *portCount = static_cast<int>(row.portCount);
    return kEnumDevice;
}

int DiagReadReg(BackendHandle handle, int port, int reg, uint16_t* value) {
    const DiagPortRow* row = RowFor(handle);
    if (row == nullptr) return kStatusFailed;
    const auto block = diag::Words<3>({row->portId, Word(port), Word(reg)});
    // Cleared first: a short reply reads as 0.
    std::array<uint8_t, diag::kPhyReadOutBytes> reply{};
    if (!Send(*row, diag::DIAG_IOCTL_PHY_READ, block.data(), block.size(), reply.data(), reply.size())) {
        *value = kReadFailedMarker;
        return kStatusFailed;
    }
    *value = static_cast<uint16_t>(diag::GetWord(reply.data()) & kPhyValueMask);
    return kStatusOk;
}

int DiagWriteReg(BackendHandle handle, int port, int reg, uint16_t value) {
    const DiagPortRow* row = RowFor(handle);
    if (row == nullptr) return kStatusFailed;
    const auto block = diag::Words<4>({row->portId, Word(port), Word(reg), value});
    return Send(*row, diag::DIAG_IOCTL_PHY_WRITE, block.data(), block.size(), nullptr, 0) ? kStatusOk
                                                                                         : kStatusFailed;
}

int DiagReadMem(BackendHandle handle, int port, int address, int length, uint8_t* buffer) {
    const DiagPortRow* row = RowFor(handle);
    if (row == nullptr) return kStatusFailed;
    const auto block = diag::Words<4>({row->portId, Word(port), Word(address), Word(length)});
    // The whole length in one request, straight into the caller's buffer.
    return Send(*row, diag::DIAG_IOCTL_MEM_READ, block.data(), block.size(), buffer, Word(length)) ? kStatusOk
                                                                                                   : kStatusFailed;
}

int DiagWriteMem(BackendHandle handle, int port, int address, int length, const uint8_t* buffer) {
    const DiagPortRow* row = RowFor(handle);
    if (row == nullptr) return kStatusFailed;
    uint32_t remaining = Word(length);
    uint32_t current = Word(address);
    const uint8_t* source = buffer;
    // At least one chunk: a zero-length write still sends one request.
    do {
        const uint32_t n = std::min<uint32_t>(remaining, diag::kMemWriteChunkBytes);
        const diag::DiagMemWriteRequest block = diag::BuildMemWriteRequest(row->portId, Word(port), current, n, source);
        // Chunks already sent stay written.
        if (!Send(*row, diag::DIAG_IOCTL_MEM_WRITE, block.data(), block.size(), nullptr, 0)) return kStatusFailed;
        remaining -= n;
        current += n;
        source += n;
    } while (remaining != 0);
    return kStatusOk;
}

int DiagMacReadReg(BackendHandle handle, int offset, uint32_t* value) {
    const DiagPortRow* row = RowFor(handle);
    if (row == nullptr) return kStatusFailed;
    // MAC requests carry 0 where the PHY requests carry the port.
    const auto block = diag::Words<3>({row->portId, 0, Word(offset)});
    std::array<uint8_t, diag::kMacReadOutBytes> reply{};
    if (!Send(*row, diag::DIAG_IOCTL_MAC_READ, block.data(), block.size(), reply.data(), reply.size())) {
        *value = kMacReadFailedMarker;
        return kStatusFailed;
    }
    *value = diag::GetWord(reply.data());
    return kStatusOk;
}

int DiagMacWriteReg(BackendHandle handle, int offset, uint32_t value) {
    const DiagPortRow* row = RowFor(handle);
    if (row == nullptr) return kStatusFailed;
    const auto block = diag::Words<4>({row->portId, 0, Word(offset), value});
    return Send(*row, diag::DIAG_IOCTL_MAC_WRITE, block.data(), block.size(), nullptr, 0) ? kStatusOk
                                                                                         : kStatusFailed;
}

void DiagCloseAll() {
    for (size_t i = 0; i < DiagHandleList.count; ++i) {
        Handle handle = DiagHandleList.handles[i];
        DiagHandleList.handles[i] = nullptr;
        platform::CloseDeviceObject(handle);
    }
    DiagHandleList.count = 0;
    DiagPortTable.count = 0;
}

size_t DiagAccessNoteCount() { return platform::DeviceObjectNoteCount(); }

bool DiagAccessNoteAt(size_t i, DiagNote* note) {
    const platform::DeviceObjectNote* said = platform::DeviceObjectNoteAt(i);
    if (said == nullptr) return false;
    note->row = -1;
    for (uint32_t row = 0; row < DiagPortTable.count && said->portId != platform::kNoPortId; ++row) {
        if (DiagPortTable.rows[row].portId == said->portId) {
            note->row = static_cast<int>(row);
            break;
        }
    }
    note->subject = said->subject;
    note->text = said->text;
    return true;
}
