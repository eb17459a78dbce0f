#include "jtag/jtag_enumerate.h"

#include "contract/phy_id.h"
#include "jtag/jtag_backend.h"
#include "jtag/jtag_notes.h"
#include "jtag/jtag_scan.h"

#include <cstdio>

namespace {

// The first adapter of the table that opens for the TAP, or null; each one
// that doesn't is closed again before the next is tried.
const JtagAdapterOps* OpenAdapter(int tapNumber) {
    for (const JtagAdapterOps* const* entry = kJtagAdapters; *entry != nullptr; ++entry) {
        if ((*entry)->open(tapNumber) == 0) return *entry;
        (*entry)->close(tapNumber);
    }
    return nullptr;
}

// Brings up the TAP on the adapter that opened; its open's result counted
// like the rest.
bool SetUpTap(const JtagTapRecord& record) {
    const JtagAdapterOps& adapter = record.Adapter();
    const int tap = record.tapNumber;
    return adapter.setVoltage(tap, kJtagTapVoltageA, kJtagTapVoltageB) == 0 &&
           adapter.setFrequency(tap, kJtagScanFrequency) == 0 && adapter.reset(tap) == 0;
}

bool ReadIdcode(const JtagTapRecord& record, uint32_t* idcode) {
    return JtagScanIr(record, JTAG_IR_IDCODE, nullptr, kJtagIrBits) &&
           JtagScanDr(record, 0, idcode, kJtagWordBits);
}

bool KnownManufacturer(uint32_t idcode) {
    const uint32_t field = idcode & kIdcodeManufacturerMask;
    return field == JtagVendorFieldA || field == JtagVendorFieldB;
}

// 8 or 1 for a bridge of a known model answering on port 0, else 0.
int BridgePorts(BackendHandle handle) {
    uint16_t id = 0;
    if (JtagReadReg(handle, 0, kPhyIdHighRegister, &id) != kStatusOk || id != VendorIdHigh) return kJtagNoBridge;
    if (JtagReadReg(handle, 0, kPhyIdLowRegister, &id) != kStatusOk) return kJtagNoBridge;
    return JtagPortsOfModel(ModelOf(id));
}

// What a chain without a chip shifts out: TDO is pulled up.
constexpr uint32_t kEmptyChain = 0xFFFFFFFF;

void NoteNoDevice(int tapIndex, const JtagTapRecord& record, bool knownChip, uint32_t idcode) {
    char text[sizeof(JtagAccessNote::text)];
    if (knownChip) {
        std::snprintf(text, sizeof text, "TAP %d on %s: the chip (IDCODE 0x%08X) has no bridge answering with a known"
                      " PHY identifier", tapIndex, record.adapter->label(record.tapNumber), idcode);
    } else if (idcode == kEmptyChain) {
        std::snprintf(text, sizeof text, "TAP %d on %s: no chip on the chain (TDO reads all ones)", tapIndex,
                      record.adapter->label(record.tapNumber));
    } else if (idcode != 0) {
        std::snprintf(text, sizeof text, "TAP %d on %s: IDCODE 0x%08X is not one of the bridge chips'", tapIndex,
                      record.adapter->label(record.tapNumber), idcode);
    } else {
        std::snprintf(text, sizeof text, "TAP %d on %s: no chip answered (the set-up or the IDCODE scan failed)",
                      tapIndex, record.adapter->label(record.tapNumber));
    }
    char subject[sizeof(JtagAccessNote::subject)];
    std::snprintf(subject, sizeof subject, "jtag%d", tapIndex);
    JtagNote(tapIndex, subject, text);
}

void NoteDevice(int tapIndex, const JtagTapRecord& record, int ports) {
    char text[sizeof(JtagAccessNote::text)];
    std::snprintf(text, sizeof text, "a %d-port bridge on %s", ports, record.adapter->label(record.tapNumber));
    char subject[sizeof(JtagAccessNote::subject)];
    std::snprintf(subject, sizeof subject, "jtag%d", tapIndex);
    JtagNote(tapIndex, subject, text);
}

}  // namespace

int JtagEnumerate(int tapIndex, unsigned index, BackendHandle* handle, int* interfaceType, int* interfaceAddress,
                  int* portCount) {
    if (tapIndex < 0 || tapIndex >= kJtagTapCount || index != 0) return kEnumEndOfList;

    if (tapIndex == 0) JtagNotesClear();

    JtagTapRecord& record = JtagTapTable[tapIndex];
    *handle = reinterpret_cast<BackendHandle>(&record);
    record.tapNumber = tapIndex + 1;
    record.adapter = OpenAdapter(record.tapNumber);
    if (record.adapter == nullptr) return kEnumNothingHere;

    uint32_t idcode = 0;
    const bool found = SetUpTap(record) && ReadIdcode(record, &idcode) && KnownManufacturer(idcode);
    const int ports = found ? BridgePorts(*handle) : 0;
    if (ports == 0) {
        // Only a device found keeps the adapter open, so the next TAP starts
        // from a closed adapter however far this one got.
        NoteNoDevice(tapIndex, record, found, idcode);
        record.adapter->close(record.tapNumber);
        return kEnumNothingHere;
    }
    NoteDevice(tapIndex, record, ports);

    record.portCount = ports;
    *interfaceAddress = record.tapNumber;
    *interfaceType = kInterfaceJtag;
    *portCount = ports;
    return kEnumDevice;
}
