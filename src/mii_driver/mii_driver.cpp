// The driver client's transport on Linux: the kernel's MII requests on the
// host's network interfaces. Its state is static and plain (zero at load),
// as the client's is: the ports found at the open, the notes on every
// interface asked, and the one channel to the kernel.
#include "mii_driver/mii_driver.h"

#include "contract/backend.h"
#include "diag/diag_transport.h"
#include "mem_window/mem_window.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using platform::MiiResult;

// The client's table holds fewer; a port past it is not listed.
constexpr size_t kMaxPorts = 64;

// Every clause-22 PHY has the status register; an address no PHY drives reads
// as the pulled-up line, all ones.
constexpr uint16_t kStatusRegister = 1;
constexpr uint16_t kUndrivenLine = 0xFFFF;

constexpr uint32_t kMaxPhyAddress = 31;
constexpr uint32_t kMaxClause22Register = 31;
constexpr uint32_t kMaxClause45Register = 0xFFFF;
constexpr uint32_t kMaxMmd = 31;
// The port number; the bits above it are flags.
constexpr uint32_t kPortNumberMask = 0xFFFF;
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
std::vector<diag::TransportNote>& TransportNotes() {
    static auto& notes = *new std::vector<diag::TransportNote>;
    return notes;
}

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

// The MII address of one register request: the port's PHY plus the port
// number, clause 22 or 45. False for a request that would reach past the
// bus, alias another register, or that the interface's driver can't honour.
bool Address(const MiiPort& port, const diag::PhyRegister& where, uint16_t* phyId) {
    const uint32_t number = where.port & ~kBroadcastBit;
    if ((number & ~kPortNumberMask) != 0 || where.mmd > kMaxMmd) return false;
    // A driver with its own MII request ignores the address and masks the
    // register: any port would reach its one PHY, a clause-45 register its
    // clause-22 namesake.
    if (!port.phyLibrary && (where.clause45 || number != 0)) return false;
    const uint32_t address = port.phy + number;
    if (address > kMaxPhyAddress) return false;
    if (where.reg > (where.clause45 ? kMaxClause45Register : kMaxClause22Register)) return false;
    *phyId = where.clause45 ? platform::MiiClause45Id(address, where.mmd) : static_cast<uint16_t>(address);
    return true;
}

const MiiPort* PortOf(const diag::TransportPort& port) {
    return driver.open && port.link < driver.portCount ? &driver.ports[port.link] : nullptr;
}

bool PhyRead(const MiiPort& port, const diag::PhyRegister& where, uint16_t* value) {
    uint16_t phyId = 0;
    char name[platform::kNetNameBytes];
    return Address(port, where, &phyId) && platform::NetInterfaceName(port.index, name) &&
           platform::ReadMii(driver.channel, name, phyId, static_cast<uint16_t>(where.reg), value) == MiiResult::kOk;
}

// A broadcast write reaches every PHY of the port, which is the one.
bool PhyWrite(const MiiPort& port, const diag::PhyRegister& where, uint16_t value) {
    uint16_t phyId = 0;
    char name[platform::kNetNameBytes];
    return Address(port, where, &phyId) && platform::NetInterfaceName(port.index, name) &&
           platform::WriteMii(driver.channel, name, phyId, static_cast<uint16_t>(where.reg), value) == MiiResult::kOk;
}

// The memory window's register operations, with the port's place in the
// table as their handle; the window's registers are clause 22.
int WindowRead(BackendHandle port, int portNumber, int reg, uint16_t* value) {
    const diag::PhyRegister where{static_cast<uint32_t>(portNumber), false, 0, static_cast<uint32_t>(reg)};
    return PhyRead(driver.ports[port], where, value) ? kStatusOk : kStatusFailed;
}

int WindowWrite(BackendHandle port, int portNumber, int reg, uint16_t value) {
    const diag::PhyRegister where{static_cast<uint32_t>(portNumber), false, 0, static_cast<uint32_t>(reg)};
    return PhyWrite(driver.ports[port], where, value) ? kStatusOk : kStatusFailed;
}

// The notes as the client takes them: a listed interface by its port's id,
// the others about none; an interface with no MII at all says nothing.
void MakeTransportNotes() {
    size_t port = 0;
    for (const MiiInterfaceNote& note : Notes()) {
        if (note.reason[0] == '\0') continue;
        diag::TransportNote out{};
        out.portId = note.listed ? PortId(driver.ports[port++]) : diag::kNoPortId;
        Say(out.subject, "%s", note.name);
        Say(out.text, "%s", note.reason);
        TransportNotes().push_back(out);
    }
}

void LeaveOut(unsigned index, size_t listed) {
    for (MiiInterfaceNote& note : Notes()) {
        if (!note.listed || note.index != index) continue;
        note.listed = false;
        Say(note.reason, "%s was not listed: %zu ports are listed already", note.name, listed);
    }
}

void CloseChannel() {
    platform::CloseMiiChannel(driver.channel);
    driver.channel = -1;
    driver.portCount = 0;
    driver.open = false;
}

}  // namespace

namespace diag {

void TransportOpen(TransportPortSink sink) {
    if (driver.open) return;
    Notes().clear();
    TransportNotes().clear();
    driver.portCount = 0;
    driver.channel = platform::OpenMiiChannel();
    if (driver.channel < 0) return;
    const bool listed = platform::ListNetInterfaces(AskInterface, nullptr);
    // With no PHY to serve, nothing stays open.
    if (!listed || driver.portCount == 0) {
        MakeTransportNotes();
        CloseChannel();
        return;
    }
    driver.open = true;
    // The client takes what it has room for; the rest are said to be left out.
    size_t taken = 0;
    for (bool room = true; taken < driver.portCount && room; ++taken) {
        const MiiPort& port = driver.ports[taken];
        room = sink({taken, PortId(port), 1, port.index});
    }
    for (size_t i = taken; i < driver.portCount; ++i) LeaveOut(driver.ports[i].index, taken);
    driver.portCount = taken;
    MakeTransportNotes();
}

bool TransportPhyRead(const TransportPort& port, const PhyRegister& where, uint16_t* value) {
    const MiiPort* own = PortOf(port);
    return own != nullptr && PhyRead(*own, where, value);
}

bool TransportPhyWrite(const TransportPort& port, const PhyRegister& where, uint16_t value) {
    const MiiPort* own = PortOf(port);
    return own != nullptr && PhyWrite(*own, where, value);
}

// PHY memory through the PHY's window of registers 22, 30 and 29, the whole
// length in one pass.
bool TransportMemRead(const TransportPort& port, uint32_t portNumber, uint32_t address, uint32_t length,
                      uint8_t* buffer) {
    const MiiPort* own = PortOf(port);
    return own != nullptr && length <= INT_MAX &&
           MemWindowRead(WindowRead, WindowWrite, port.link, static_cast<int>(portNumber), static_cast<int>(address),
                         static_cast<int>(length), buffer) == kStatusOk;
}

bool TransportMemWrite(const TransportPort& port, uint32_t portNumber, uint32_t address, uint32_t length,
                       const uint8_t* data) {
    const MiiPort* own = PortOf(port);
    return own != nullptr && length <= INT_MAX &&
           MemWindowWrite(WindowRead, WindowWrite, port.link, static_cast<int>(portNumber), static_cast<int>(address),
                          static_cast<int>(length), data) == kStatusOk;
}

// The kernel offers no general MAC register access to stand behind these.
bool TransportMacRead(const TransportPort&, uint32_t, uint32_t*) { return false; }
bool TransportMacWrite(const TransportPort&, uint32_t, uint32_t) { return false; }

void TransportClose() {
    if (driver.open) CloseChannel();
}


const TransportNote* TransportNoteAt(size_t i) { return i < TransportNotes().size() ? &TransportNotes()[i] : nullptr; }

}  // namespace diag

size_t MiiDriverNoteCount() { return Notes().size(); }

const MiiInterfaceNote* MiiDriverNote(size_t i) { return i < Notes().size() ? &Notes()[i] : nullptr; }

