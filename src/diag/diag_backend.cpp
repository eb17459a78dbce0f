// The client of the MAC chip's diagnostic driver. Its transport
// (diag_transport.h) finds the ports once per process, inside the first
// enumeration; the rows of the port table are the back-end handles the
// module receives.
#include "diag/diag_backend.h"

#include "diag/diag_transport.h"

namespace {

using diag::TransportPort;

// Row indexes are handed out as back-end handles; the other back ends' handles
// are record addresses, never this small.
constexpr uint32_t kMaxPortRows = 32;

constexpr uint32_t kMacReadFailedMarker = 0x0000DEAD;

constexpr uint32_t kMmdMask = 0x1Fu << kDiagPortMmdShift;

struct DiagPortTableState {
    TransportPort rows[kMaxPortRows];
    uint32_t count;
};

DiagPortTableState DiagPortTable;
bool diagOpenDone = false;

bool AddRow(const TransportPort& port) {
    if (DiagPortTable.count == kMaxPortRows) return false;
    DiagPortTable.rows[DiagPortTable.count++] = port;
    return DiagPortTable.count < kMaxPortRows;
}

// The common start of every request: the row for `handle`, or null when the
// handle is no row index (nothing is written then).
const TransportPort* RowFor(BackendHandle handle) {
    if (handle >= DiagPortTable.count) return nullptr;
    return &DiagPortTable.rows[handle];
}

uint32_t Word(int value) { return static_cast<uint32_t>(value); }

diag::PhyRegister RegisterOf(int port, int reg) {
    const uint32_t word = Word(port);
    if ((word & kDiagPortClause45) == 0) return {word, false, 0, Word(reg)};
    return {word & ~(kDiagPortClause45 | kMmdMask), true, (word & kMmdMask) >> kDiagPortMmdShift, Word(reg)};
}

}  // namespace

int DiagEnumerate(int /*first*/, unsigned index, BackendHandle* handle, int* interfaceType, int* interfaceAddress,
                  int* portCount) {
    if (!diagOpenDone) {
        diag::TransportOpen(AddRow);
        diagOpenDone = true;
    }
    if (index >= DiagPortTable.count) return kEnumEndOfList;
    const TransportPort& row = DiagPortTable.rows[index];
    *handle = index;
    *interfaceType = kInterfaceDiag;
    *interfaceAddress = static_cast<int>(row.interfaceAddress);
    *portCount = static_cast<int>(row.portCount);
    return kEnumDevice;
}

int DiagReadReg(BackendHandle handle, int port, int reg, uint16_t* value) {
    const TransportPort* row = RowFor(handle);
    if (row == nullptr) return kStatusFailed;
    if (!diag::TransportPhyRead(*row, RegisterOf(port, reg), value)) {
        *value = kReadFailedMarker;
        return kStatusFailed;
    }
    return kStatusOk;
}

int DiagWriteReg(BackendHandle handle, int port, int reg, uint16_t value) {
    const TransportPort* row = RowFor(handle);
    if (row == nullptr) return kStatusFailed;
    return diag::TransportPhyWrite(*row, RegisterOf(port, reg), value) ? kStatusOk : kStatusFailed;
}

int DiagReadMem(BackendHandle handle, int port, int address, int length, uint8_t* buffer) {
    const TransportPort* row = RowFor(handle);
    if (row == nullptr) return kStatusFailed;
    return diag::TransportMemRead(*row, Word(port), Word(address), Word(length), buffer) ? kStatusOk
                                                                                          : kStatusFailed;
}

int DiagWriteMem(BackendHandle handle, int port, int address, int length, const uint8_t* buffer) {
    const TransportPort* row = RowFor(handle);
    if (row == nullptr) return kStatusFailed;
    return diag::TransportMemWrite(*row, Word(port), Word(address), Word(length), buffer) ? kStatusOk
                                                                                           : kStatusFailed;
}

int DiagMacReadReg(BackendHandle handle, int offset, uint32_t* value) {
    const TransportPort* row = RowFor(handle);
    if (row == nullptr) return kStatusFailed;
    if (!diag::TransportMacRead(*row, Word(offset), value)) {
        *value = kMacReadFailedMarker;
        return kStatusFailed;
    }
    return kStatusOk;
}

int DiagMacWriteReg(BackendHandle handle, int offset, uint32_t value) {
    const TransportPort* row = RowFor(handle);
    if (row == nullptr) return kStatusFailed;
    return diag::TransportMacWrite(*row, Word(offset), value) ? kStatusOk : kStatusFailed;
}

void DiagCloseAll() {
    diag::TransportClose();
    DiagPortTable.count = 0;
}

bool DiagAccessNoteAt(size_t i, DiagNote* note) {
    const diag::TransportNote* said = diag::TransportNoteAt(i);
    if (said == nullptr) return false;
    note->row = -1;
    for (uint32_t row = 0; row < DiagPortTable.count && said->portId != diag::kNoPortId; ++row) {
        if (DiagPortTable.rows[row].portId == said->portId) {
            note->row = static_cast<int>(row);
            break;
        }
    }
    note->subject = said->subject;
    note->text = said->text;
    return true;
}
