#include "jtag/jtag_enumerate.h"

#include "contract/phy_id.h"
#include "jtag/jtag_backend.h"
#include "jtag/jtag_scan.h"
#include "platform/sfl37x7.h"

namespace {

// Brings up the adapter and the TAP; the open's result counts like the rest.
bool SetUpAdapter(const JtagTapRecord& record) {
    return platform::open_sfl(kJtagAdapterName) == 0 &&
           platform::set_tap_voltage(record.tapNumber, kJtagTapVoltageA, kJtagTapVoltageB) == 0 &&
           platform::set_scan_frequency(kJtagScanFrequency) == 0 && platform::tms_reset(record.tapNumber) == 0;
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

}  // namespace

int JtagEnumerate(int tapIndex, unsigned index, BackendHandle* handle, int* interfaceType, int* interfaceAddress,
                  int* portCount) {
    if (tapIndex < 0 || tapIndex >= kJtagTapCount || index != 0) return kEnumEndOfList;

    JtagTapRecord& record = JtagTapTable[tapIndex];
    *handle = reinterpret_cast<BackendHandle>(&record);
    record.tapNumber = tapIndex + 1;

    uint32_t idcode = 0;
    const bool found = SetUpAdapter(record) && ReadIdcode(record, &idcode) && KnownManufacturer(idcode);
    const int ports = found ? BridgePorts(*handle) : 0;
    if (ports == 0) {
        // Only a device found keeps the adapter open, so the next TAP starts
        // from a closed adapter however far this one got.
        platform::close_sfl(kJtagAdapterName);
        return kEnumNothingHere;
    }

    record.portCount = ports;
    *interfaceAddress = record.tapNumber;
    *interfaceType = kInterfaceJtag;
    *portCount = ports;
    return kEnumDevice;
}
