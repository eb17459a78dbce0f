// The stand-in for the diagnostic driver on Linux. Its state is static and
// plain (zero at load), as the client's is: the ports found at open, the
// notes on every interface asked, and the one channel to the kernel.
#include "mii_driver/mii_driver.h"

#include "contract/backend.h"
#include "diag/diag_protocol.h"
#include "lpt/mem_window.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using platform::MiiResult;

// One device object for every interface, as one MAC driver serves all its
// ports; the other names the client tries are not this driver's.
constexpr char kDeviceName[] = "\\\\.\\QXDIAG0:";

// The client asks port indexes below this; a port past it could never be used.
constexpr size_t kMaxPorts = diag::kPortQueryLimit;

// Every clause-22 PHY has the status register; an address no PHY drives reads
// as the pulled-up line, all ones.
constexpr uint16_t kStatusRegister = 1;
constexpr uint16_t kUndrivenLine = 0xFFFF;

constexpr uint32_t kMaxPhyAddress = 31;
constexpr uint32_t kMaxClause22Register = 31;
constexpr uint32_t kMaxClause45Register = 0xFFFF;
// The port number in the port word; the bits above it are flags or the MMD.
constexpr uint32_t kPortNumberMask = 0xFFFF;
constexpr uint32_t kDeviceMask = 0x1Fu << kMiiPortDeviceShift;
constexpr uint32_t kBroadcastBit = static_cast<uint32_t>(BroadcastFlag);
// The clause-45 marker the kernel sets in a PHY id (its port address in
// bits 9..5) when the interface's PHY is reached by clause 45 alone.
constexpr uint16_t kClause45PhyId = 0x8000;
constexpr unsigned kClause45PortShift = 5;

constexpr unsigned kPortIdIndexShift = 8;

// A port is bound to its interface's index: the name is looked up for each
// request, so a renamed interface keeps its row.
struct MiiPort {
    unsigned index;
    uint16_t phy;     // clause-22 address of the interface's PHY
    bool phyLibrary;  // the kernel's PHY library serves it: addresses and clause 45 are honoured
};

struct MiiDriverState {
    bool open;
    int channel;
    MiiPort ports[kMaxPorts];
    size_t portCount;
};

MiiDriverState driver;
// Every interface asked, however many the host has; filled at the open.
std::vector<MiiInterfaceNote>& Notes() {
    static auto& notes = *new std::vector<MiiInterfaceNote>;
    return notes;
}
std::vector<platform::DeviceObjectNote>& ObjectNotes() {
    static auto& notes = *new std::vector<platform::DeviceObjectNote>;
    return notes;
}

platform::DeviceHandle OwnHandle() { return &driver; }

uint32_t PortId(const MiiPort& port) { return port.index << kPortIdIndexShift | port.phy; }

template <size_t N, typename... Args>
void Say(char (&text)[N], const char* format, Args... args) {
    std::snprintf(text, N, format, args...);
}

// What a listed row is, for a tool to name it and to know what it takes.
void DescribePort(MiiInterfaceNote& note, const MiiPort& port, const platform::NetPhyService& service) {
    char driverText[48] = "";
    if (service.driver[0] != '\0') Say(driverText, " (driver %s)", service.driver);
    if (port.phyLibrary) {
        Say(note.reason, "%s%s: the kernel's PHY library serves its PHY at address %u: clause 22 and clause 45 at "
            "any address of its bus", note.name, driverText, static_cast<unsigned>(port.phy));
    } else {
        Say(note.reason, "%s%s: its driver answers its own PHY (address %u) alone, clause 22 only: clause-45 "
            "requests and ports other than 0 are refused", note.name, driverText, static_cast<unsigned>(port.phy));
    }
}

// ENODEV is what the PHY library's drivers answer while the interface is
// down; only an interface that is still up and still answers nothing is gone.
void SayGone(MiiInterfaceNote& note, const char* name) {
    bool up = true;
    if (platform::NetInterfaceUp(driver.channel, name, &up) && !up) {
        Say(note.reason, "%s is down: ip link set %s up", name, name);
    } else {
        Say(note.reason, "%s or its PHY went away while it was asked", name);
    }
}

void AskInterface(void* /*context*/, unsigned index, const char* name) {
    Notes().push_back(MiiInterfaceNote{});
    MiiInterfaceNote& note = Notes().back();
    note.index = index;
    // The texts are made from a copy of the name outside the table.
    char own[platform::kNetNameBytes];
    Say(own, "%s", name);
    std::memcpy(note.name, own, sizeof own);

    uint16_t phyId = 0;
    MiiResult result = platform::QueryMiiPhy(driver.channel, own, &phyId);
    const uint16_t address = (phyId & kClause45PhyId) != 0
                                 ? static_cast<uint16_t>((phyId >> kClause45PortShift) & kMaxPhyAddress)
                                 : static_cast<uint16_t>(phyId & kMaxPhyAddress);
    // Some kernels and drivers answer the PHY query without the capability
    // and ask for it only on a register read: only a read shows that the PHY
    // can be used, and that something answers at its address.
    uint16_t status = kUndrivenLine;
    if (result == MiiResult::kOk) result = platform::ReadMii(driver.channel, own, address, kStatusRegister, &status);
    switch (result) {
    case MiiResult::kOk:
        break;
    case MiiResult::kUnsupported:
        return;
    case MiiResult::kNoPermission:
        Say(note.reason, "no permission to query %s's PHY (needs CAP_NET_ADMIN)", own);
        return;
    case MiiResult::kBusy:
        Say(note.reason, "%s's PHY is busy (its driver holds it)", own);
        return;
    case MiiResult::kGone:
        SayGone(note, own);
        return;
    case MiiResult::kFailed:
        Say(note.reason, "%s refused the MII requests", own);
        return;
    }
    if (status == kUndrivenLine) {
        Say(note.reason, "no PHY answered at address %u on %s's bus", static_cast<unsigned>(address), own);
        return;
    }
    if (driver.portCount == kMaxPorts) {
        Say(note.reason, "%s was not listed: %zu ports are listed already", own, kMaxPorts);
        return;
    }
    const platform::NetPhyService service = platform::NetPhyServiceOf(own);
    MiiPort& port = driver.ports[driver.portCount++];
    port.index = index;
    port.phy = address;
    port.phyLibrary = service.phyLibrary;
    note.listed = true;
    DescribePort(note, port, service);
}

const MiiPort* FindPort(uint32_t portId) {
    for (size_t i = 0; i < driver.portCount; ++i)
        if (PortId(driver.ports[i]) == portId) return &driver.ports[i];
    return nullptr;
}

// The MII address of one register request: the port's PHY plus the port
// number, clause 22 unless the port word asks for clause 45. False for a
// request that would reach past the bus or alias another register.
bool Address(const MiiPort& port, uint32_t portWord, uint32_t reg, uint16_t* phyId) {
    const bool clause45 = (portWord & kMiiPortClause45) != 0;
    const uint32_t known = kPortNumberMask | kBroadcastBit | kMiiPortClause45 | (clause45 ? kDeviceMask : 0);
    if ((portWord & ~known) != 0) return false;
    // A driver with its own MII request ignores the address and masks the
    // register: any port would reach its one PHY, a clause-45 register its
    // clause-22 namesake.
    if (!port.phyLibrary && (clause45 || (portWord & kPortNumberMask) != 0)) return false;
    const uint32_t address = port.phy + (portWord & kPortNumberMask);
    if (address > kMaxPhyAddress) return false;
    if (reg > (clause45 ? kMaxClause45Register : kMaxClause22Register)) return false;
    *phyId = clause45 ? platform::MiiClause45Id(address, (portWord & kDeviceMask) >> kMiiPortDeviceShift)
                      : static_cast<uint16_t>(address);
    return true;
}

bool PhyRead(const MiiPort& port, uint32_t portWord, uint32_t reg, uint16_t* value) {
    uint16_t phyId = 0;
    char name[platform::kNetNameBytes];
    return Address(port, portWord, reg, &phyId) && platform::NetInterfaceName(port.index, name) &&
           platform::ReadMii(driver.channel, name, phyId, static_cast<uint16_t>(reg), value) == MiiResult::kOk;
}

// A broadcast write reaches every PHY of the port, which is the one.
bool PhyWrite(const MiiPort& port, uint32_t portWord, uint32_t reg, uint16_t value) {
    uint16_t phyId = 0;
    char name[platform::kNetNameBytes];
    return Address(port, portWord, reg, &phyId) && platform::NetInterfaceName(port.index, name) &&
           platform::WriteMii(driver.channel, name, phyId, static_cast<uint16_t>(reg), value) == MiiResult::kOk;
}

// The memory window's register operations, with the port's place in the
// table as their handle.
int WindowRead(BackendHandle port, int portWord, int reg, uint16_t* value) {
    return PhyRead(driver.ports[port], static_cast<uint32_t>(portWord), static_cast<uint32_t>(reg), value)
               ? kStatusOk
               : kStatusFailed;
}

int WindowWrite(BackendHandle port, int portWord, int reg, uint16_t value) {
    return PhyWrite(driver.ports[port], static_cast<uint32_t>(portWord), static_cast<uint32_t>(reg), value)
               ? kStatusOk
               : kStatusFailed;
}

// The notes in the device objects' terms: a listed interface by its port's
// id, the others about none; an interface with no MII at all says nothing.
void MakeObjectNotes() {
    size_t port = 0;
    for (const MiiInterfaceNote& note : Notes()) {
        if (note.reason[0] == '\0') continue;
        platform::DeviceObjectNote out{};
        out.portId = note.listed ? PortId(driver.ports[port++]) : platform::kNoPortId;
        Say(out.subject, "%s", note.name);
        Say(out.text, "%s", note.reason);
        ObjectNotes().push_back(out);
    }
}

BackendHandle Slot(const MiiPort& port) { return static_cast<BackendHandle>(&port - driver.ports); }

bool PortInfo(const uint8_t* in, uint8_t* out) {
    const uint32_t index = diag::GetWord(in);
    if (index >= diag::kPortQueryLimit) return false;
    std::memset(out, 0, diag::kPortInfoOutBytes);
    if (index >= driver.portCount) return true;  // present 0: no port here
    const MiiPort& port = driver.ports[index];
    diag::PutWord(out, PortId(port));
    diag::PutWord(out + 4, 1);
    diag::PutWord(out + 8, port.index);
    diag::PutWord(out + 12, diag::kPortPresent);
    return true;
}

}  // namespace

platform::DeviceHandle MiiDriverOpen(const char* name, uint32_t /*access*/, uint32_t /*shareMode*/,
                                     uint32_t disposition, uint32_t /*flags*/) {
    if (name == nullptr || std::strcmp(name, kDeviceName) != 0) return platform::kNoDevice;
    // The object exists (it is never created) and is held by one opener at a time.
    if (disposition != platform::kOpenExistingObject || driver.open) return platform::kNoDevice;
    Notes().clear();
    ObjectNotes().clear();
    driver.portCount = 0;
    driver.channel = platform::OpenMiiChannel();
    if (driver.channel < 0) return platform::kNoDevice;
    // With no PHY to serve there is no device object, as on a machine without the MAC.
    const bool listed = platform::ListNetInterfaces(AskInterface, nullptr);
    MakeObjectNotes();
    if (!listed || driver.portCount == 0) {
        platform::CloseMiiChannel(driver.channel);
        driver.channel = -1;
        driver.portCount = 0;
        return platform::kNoDevice;
    }
    driver.open = true;
    return OwnHandle();
}

bool MiiDriverControl(platform::DeviceHandle device, uint32_t code, const void* in, uint32_t inSize, void* out,
                      uint32_t outSize, uint32_t* returned) {
    if (returned != nullptr) *returned = 0;
    if (device != OwnHandle() || !driver.open) return false;
    if ((in == nullptr && inSize != 0) || (out == nullptr && outSize != 0)) return false;
    const auto* block = static_cast<const uint8_t*>(in);
    auto* reply = static_cast<uint8_t*>(out);
    uint32_t written = 0;
    bool ok = false;

    switch (code) {
    case diag::DIAG_IOCTL_PORT_INFO:
        ok = inSize == diag::kPortInfoInBytes && outSize >= diag::kPortInfoOutBytes && PortInfo(block, reply);
        written = diag::kPortInfoOutBytes;
        break;
    case diag::DIAG_IOCTL_PHY_READ: {
        if (inSize != diag::kPhyReadInBytes || outSize < diag::kPhyReadOutBytes) break;
        const MiiPort* port = FindPort(diag::GetWord(block));
        uint16_t value = 0;
        ok = port != nullptr && PhyRead(*port, diag::GetWord(block + 4), diag::GetWord(block + 8), &value);
        if (ok) diag::PutWord(reply, value);
        written = diag::kPhyReadOutBytes;
        break;
    }
    case diag::DIAG_IOCTL_PHY_WRITE: {
        if (inSize != diag::kPhyWriteInBytes) break;
        const MiiPort* port = FindPort(diag::GetWord(block));
        const uint32_t value = diag::GetWord(block + 12);
        ok = port != nullptr && value <= 0xFFFF &&
             PhyWrite(*port, diag::GetWord(block + 4), diag::GetWord(block + 8), static_cast<uint16_t>(value));
        break;
    }
    case diag::DIAG_IOCTL_MEM_READ: {
        if (inSize != diag::kMemReadInBytes) break;
        const MiiPort* port = FindPort(diag::GetWord(block));
        const uint32_t length = diag::GetWord(block + 12);
        ok = port != nullptr && length <= outSize && length <= INT_MAX &&
             MemWindowRead(WindowRead, WindowWrite, Slot(*port), static_cast<int>(diag::GetWord(block + 4)),
                           static_cast<int>(diag::GetWord(block + 8)), static_cast<int>(length),
                           reply) == kStatusOk;
        written = length;
        break;
    }
    case diag::DIAG_IOCTL_MEM_WRITE: {
        if (inSize != diag::kMemWriteRequestBytes) break;
        const MiiPort* port = FindPort(diag::GetWord(block));
        const uint32_t length = diag::GetWord(block + 12);
        ok = port != nullptr && length <= diag::kMemWriteChunkBytes &&
             MemWindowWrite(WindowRead, WindowWrite, Slot(*port), static_cast<int>(diag::GetWord(block + 4)),
                            static_cast<int>(diag::GetWord(block + 8)), static_cast<int>(length),
                            block + diag::kMemWriteHeaderBytes) == kStatusOk;
        break;
    }
    default:
        // The MAC requests among them: the kernel offers no general MAC
        // register access to stand behind them.
        break;
    }
    if (ok && returned != nullptr) *returned = written;
    return ok;
}

bool MiiDriverClose(platform::DeviceHandle device) {
    if (device != OwnHandle() || !driver.open) return false;
    platform::CloseMiiChannel(driver.channel);
    driver.channel = -1;
    driver.portCount = 0;
    driver.open = false;
    return true;
}

size_t MiiDriverNoteCount() { return Notes().size(); }

const MiiInterfaceNote* MiiDriverNote(size_t i) { return i < Notes().size() ? &Notes()[i] : nullptr; }

size_t MiiDriverObjectNoteCount() { return ObjectNotes().size(); }

const platform::DeviceObjectNote* MiiDriverObjectNoteAt(size_t i) {
    return i < ObjectNotes().size() ? &ObjectNotes()[i] : nullptr;
}
