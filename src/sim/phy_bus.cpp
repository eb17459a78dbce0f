#include "sim/phy_bus.h"

#include "contract/phy_id.h"
#include "sim/registers.h"

namespace {

constexpr bool IsAddress(int address) { return address >= 0 && address < PhyBus::kAddressCount; }

constexpr int kQuarnPorts = PortsOfChip(kModelQuarn, kAnyRevision);
constexpr int kOctenPorts = PortsOfChip(kModelShared, kRevisionOcten);
// The first two Mirel records ever listed report the driver's type, the later
// ones the parallel port's.
constexpr unsigned kLastDiagMirel = 2;

}  // namespace

void PhyBus::Attach(int address, PhyPort* port) {
    if (IsAddress(address)) slots_[address] = port;
}

void PhyBus::Detach(int address, const PhyPort* port) {
    if (IsAddress(address) && slots_[address] == port) slots_[address] = nullptr;
}

PhyBus::Identity PhyBus::Identify(int address) {
    if (!IsAddress(address) || slots_[address] == nullptr) return {false, 0, 0};
    PhyPort* port = slots_[address];
    port->ReadReg(kPhyIdHighRegister);
    const uint16_t idLow = port->ReadReg(kPhyIdLowRegister);
    return {true, ModelOf(idLow), RevisionOf(idLow)};
}

uint16_t PhyBus::ReadReg(int address, int reg) {
    if (!IsAddress(address) || slots_[address] == nullptr) return simreg::kIdleValue;
    return slots_[address]->ReadReg(reg);
}

void PhyBus::WriteReg(int address, int reg, uint16_t value) {
    if (IsAddress(address) && slots_[address] != nullptr) slots_[address]->WriteReg(reg, value);
}

void PhyBus::ScanBus() {
    for (SimDeviceRecord& r : records_) r.portCount = 0;
    int next = 0;
    int a = 0;
    while (a < kAddressCount && next < kRecordCount) {
        const Identity id = Identify(a);
        SimDeviceRecord& record = records_[next];
        if (!id.present) {
            ++a;
        } else if (id.model == kModelSolen) {
            record = {1, a, kInterfaceDiag, static_cast<int32_t>(solenCount_++)};
            ++next;
            ++a;
        } else if (id.model == kModelShared && id.revision == kRevisionMirel) {
            const unsigned number = mirelCount_++;
            record = {1, a, mirelCount_ <= kLastDiagMirel ? kInterfaceDiag : kInterfaceLpt,
                      static_cast<int32_t>(number)};
            ++next;
            ++a;
        } else if (id.model == kModelQuarn) {
            record = {kQuarnPorts, a, kInterfaceNone, 1};
            ++next;
            a += kQuarnPorts;
        } else if (id.model == kModelShared && id.revision == kRevisionOcten) {
            record = {kOctenPorts, a, kInterfaceJtag, 1};
            ++next;
            a += kOctenPorts;
        } else {
            ++a;
        }
    }
    cursor_ = 0;
}

bool PhyBus::NextDevice(BackendHandle* handle, int* interfaceType, int* interfaceAddress, int* portCount) {
    // A full list has no terminating record: it ends after its last one.
    if (cursor_ >= kRecordCount || records_[cursor_].portCount == 0) return false;
    const SimDeviceRecord& record = records_[cursor_++];
    *handle = reinterpret_cast<BackendHandle>(&record);
    *interfaceType = record.interfaceType;
    *interfaceAddress = record.interfaceAddress;
    *portCount = record.portCount;
    return true;
}

bool PhyBus::ResolveAddress(BackendHandle handle, int port, int* address) {
    if (handle == 0) return false;
    const auto* record = reinterpret_cast<const SimDeviceRecord*>(handle);
    // Summed in 64 bits: a port near INT_MAX must not overflow.
    const int64_t sum = static_cast<int64_t>(record->baseAddress) + port;
    *address = sum >= 0 && sum < kAddressCount ? static_cast<int>(sum) : kNoAddress;
    return true;
}
