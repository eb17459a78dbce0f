// The management registers of the PHYs behind the host's network interfaces,
// as the operating system's network drivers reach them over each interface's
// MDIO bus. Nothing here sends a packet: every call is one request to the
// system about one interface.
//
// Windows has no such interface; only the Linux build has an implementation.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// How a request about an interface ended.
enum class MiiResult {
    kOk,
    kUnsupported,   // the interface has no MII access (a virtual interface, a driver without it)
    kNoPermission,  // the caller lacks the capability the system asks for
    kBusy,          // the driver holds its PHY for itself just now
    kGone,          // the interface (or its PHY) is no longer there
    kFailed,        // any other refusal
};

// Longest interface name with its terminating zero.
constexpr size_t kNetNameBytes = 16;

// What every request goes through; -1 when none could be had. Close it once.
int OpenMiiChannel();
void CloseMiiChannel(int channel);

// Calls `sink` once for each network interface of the host, in the system's
// order, with its index and name (the name valid for that call only).
// False when the list could not be had; the sink has then not been called.
using NetInterfaceSink = void (*)(void* context, unsigned index, const char* name);
bool ListNetInterfaces(NetInterfaceSink sink, void* context);

// The name interface `index` has now (interfaces can be renamed); false
// when there is none of that index any more.
bool NetInterfaceName(unsigned index, char (&name)[kNetNameBytes]);

// Whether `name` is up; false with *up untouched when that can't be told.
bool NetInterfaceUp(int channel, const char* name, bool* up);

// What serves `name`'s PHY: whether the kernel's PHY library does (Linux:
// /sys/class/net/NAME/phydev exists; only then do the MII requests honour
// the PHY address and clause 45; drivers with an MII request of their own
// answer their one PHY, with the register's low five bits), and the name of
// the interface's driver ("" when it can't be told).
struct NetPhyService {
    bool phyLibrary;
    char driver[32];
};
NetPhyService NetPhyServiceOf(const char* name);

// The MDIO address of the PHY that `name`'s driver manages.
MiiResult QueryMiiPhy(int channel, const char* name, uint16_t* phyId);

// One register of the PHY at `phyId` on `name`'s bus: a clause-22 address
// (0 to 31) with a register 0 to 31, or an id from MiiClause45Id with a
// 16-bit register of that device. A failed read leaves *value as it was.
MiiResult ReadMii(int channel, const char* name, uint16_t phyId, uint16_t reg, uint16_t* value);
MiiResult WriteMii(int channel, const char* name, uint16_t phyId, uint16_t reg, uint16_t value);

// The id that makes a request a clause-45 access to MMD `device` (0 to 31) of
// the port at `portAddress` (0 to 31).
uint16_t MiiClause45Id(unsigned portAddress, unsigned device);

}  // namespace platform
