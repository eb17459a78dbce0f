// The diagnostic driver's part on Linux, played by the kernel's network
// drivers: it answers the driver client's device object "\\.\QXDIAG0:" with
// one port for each network interface whose PHY answers the kernel's MII
// requests, and speaks the client's I/O control protocol over them.
//
// - Port query: each listed interface is one port; `portId` is the interface
//   index in bits 31..8 and the PHY address in bits 7..0, `portCount` 1,
//   `interfaceAddress` the interface index (if_indextoname gives its name).
// - PHY register requests: one MII request each, at the PHY address plus the
//   port number of the request's port word. The port word's BroadcastFlag
//   reaches the one PHY of the port. With kMiiPortClause45 set, the request
//   is a clause-45 access to MMD (port word bits 20..16) with a 16-bit
//   register. Port numbers other than 0 and clause 45 only where the kernel's
//   PHY library serves the interface (drivers with their own MII request
//   ignore the address and mask the register to five bits).
// - Each port is bound to the interface's index; the name is looked up per
//   request.
// - PHY memory requests: through the PHY's window of registers 22, 30 and 29.
// - MAC register requests are refused: the kernel offers no MAC register access.
//
// The interfaces are asked once, when the device object is opened; the device
// object opens only when at least one of them answered. Why each interface
// was or wasn't listed is kept for tools to show (MiiDriverNote).
#pragma once

#include "platform/device_io.h"
#include "platform/net_mii.h"

#include <cstddef>
#include <cstdint>

// Port-word bit that asks for clause-45 addressing; the MMD is in bits 20..16.
constexpr uint32_t kMiiPortClause45 = 0x20000000u;
constexpr unsigned kMiiPortDeviceShift = 16;

platform::DeviceHandle MiiDriverOpen(const char* name, uint32_t access, uint32_t shareMode, uint32_t disposition,
                                     uint32_t flags);
bool MiiDriverControl(platform::DeviceHandle device, uint32_t code, const void* in, uint32_t inSize, void* out,
                      uint32_t outSize, uint32_t* returned);
bool MiiDriverClose(platform::DeviceHandle device);

// What the last open learned of one interface: listed, with what the row is
// (its driver, and what its MII requests honour), or the reason it was not
// (empty for an interface that has no MII access at all, such as loopback or
// a virtual one).
struct MiiInterfaceNote {
    unsigned index;
    char name[platform::kNetNameBytes];
    bool listed;
    char reason[192];
};

// The interfaces the last open asked, in the system's order; also when the
// open failed. Null past the end.
size_t MiiDriverNoteCount();
const MiiInterfaceNote* MiiDriverNote(size_t i);

// The same notes as the device objects give them (platform/device_io.h).
size_t MiiDriverObjectNoteCount();
const platform::DeviceObjectNote* MiiDriverObjectNoteAt(size_t i);
