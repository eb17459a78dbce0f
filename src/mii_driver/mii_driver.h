// The driver client's transport on Linux (diag/diag_transport.h): the
// kernel's network drivers, through the MII requests the classic MII tools
// use. Each network interface whose PHY answers is one port:
//
// - `portId` is the interface index in bits 31..8 and the PHY address in
//   bits 7..0, `portCount` 1, `interfaceAddress` the interface index
//   (if_indextoname gives its name). A port is bound to the index; the name
//   is looked up for each request, so a renamed interface keeps its row.
// - PHY register requests: one MII request each, at the PHY address plus the
//   port number; the BroadcastFlag reaches the one PHY of the port; clause
//   45 with its MMD and a 16-bit register. Port numbers other than 0 and
//   clause 45 only where the kernel's PHY library serves the interface:
//   drivers with their own MII request ignore the address and mask the
//   register to five bits.
// - PHY memory requests: through the PHY's window of registers 22, 30 and 29.
// - MAC register requests are refused: the kernel offers no MAC register access.
//
// The interfaces are asked once, at the open; why each was or wasn't listed,
// and what each listed one is, is kept for tools (MiiDriverNote, and the
// transport's notes).
#pragma once

#include "platform/net_mii.h"

#include <cstddef>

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
// open found none to list. Null past the end.
size_t MiiDriverNoteCount();
const MiiInterfaceNote* MiiDriverNote(size_t i);
