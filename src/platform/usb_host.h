// The operating system's part of the USB device library, below its core.
//
// The core (usb_core.cpp) owns every policy: the registered interface, the
// table of device objects, which object a board belongs to, when a board is
// opened and closed, the argument checks of a transfer. A back end only
// lists, opens, closes and transfers, and knows nothing of device objects.
// One back end is built per operating system (platform/linux/usb_backend.cpp
// over libusb-1.0, platform/win32/ over WinUSB; src/board/CMakeLists.txt
// picks it), and the tests build the emulated one (emu/board/).
//
// Calls come from one thread at a time (the board library's exports hold
// its lock). No call throws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/usb_guid.h"

namespace usb {

// A device interface GUID as registered: its fields, and its text in the
// "{8-4-4-4-12}" form (hex digits of either case).
struct InterfaceGuid {
    GuidFields fields;
    std::string text;
};

// One board of the interface that the back end sees attached now.
struct Candidate {
    // Where the board is plugged in, which stays the same when it drops off
    // and comes back (after a firmware download): the bus and port numbers
    // under libusb, the location path of the device instance under Windows.
    // Never empty.
    std::string key;
    // What Open needs to reach this appearance of the board; it changes when
    // the board comes back, so a connection made to an earlier appearance is
    // known to be stale. Opaque to the core.
    std::string address;
    // The interface that declares the GUID.
    uint8_t interfaceNumber = 0;
    // This appearance of the board where the system tells one apart beyond
    // `address` (a device node's arrival); empty where it does not. A change
    // means the board left and came back.
    std::string arrival;
};

// An open board, as the back end keeps it.
struct Connection;

// The result of one control transfer.
struct TransferResult {
    bool completed = false;  // no stall, time-out or disconnection
    uint32_t moved = 0;      // bytes of the data stage moved, also when it failed part way
    // The stack answered that the device has left (libusb's
    // LIBUSB_ERROR_NO_DEVICE, WinUSB's errors for a removed device): the
    // connection is dead for good, whatever comes back at its address.
    bool gone = false;
};

namespace backend {

// Starts access to the USB stack for the whole process; every library
// object shares it. True when usable; idempotent, and a failed start is
// tried again by the next call.
bool Start();

// The longest data stage the stack carries in one control transfer; a
// longer one is refused by the stack before anything reaches the bus.
uint16_t MaxControlLength();

// The attached boards that declare `guid`, in the stack's order; none
// without access to the stack. `held` are the boards of `guid` that the core
// has open now: a back end that must open a device to read what it declares
// takes a held board's entry as it stands while the board is still at that
// address, and never opens or claims it a second time.
std::vector<Candidate> List(const InterfaceGuid& guid, const std::vector<Candidate>& held);

// Opens the board at `candidate` and claims its interface; null when it is
// gone, held by someone else or can't be opened.
Connection* Open(const Candidate& candidate);

// Releases the interface and closes. Null is allowed and does nothing.
void Close(Connection* connection);

// False when the stack knows the connection's device has left (asked
// without a request on the bus); true where it can't tell.
bool Alive(Connection* connection);

// One control transfer on an open board. `setupType` is bmRequestType;
// `data` holds `length` bytes (it may be null only when length is 0): the
// bytes to send, or the place for those received. Waits at most about two
// seconds; never retries.
TransferResult Control(Connection* connection, uint8_t setupType, uint8_t request, uint16_t value, uint16_t index,
                       uint16_t length, uint8_t* data);

}  // namespace backend
}  // namespace usb
