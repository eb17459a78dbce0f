// The driver client's transport: how the ports of the MAC's driver are found
// and how a request reaches one. The build picks one per system, each in
// its own terms: on Windows the driver's device objects and their I/O
// control blocks (diag_device_objects.cpp, diag_protocol.h); on Linux the
// kernel's MII requests on the host's network interfaces (src/mii_driver).
// The client above keeps the port table, the range test and the failure
// markers; a transport keeps whatever it opened until TransportClose.
#pragma once

#include <cstddef>
#include <cstdint>

namespace diag {

// One port as the transport reports it. `link` is the transport's own
// reference to it (the device object it was reported on, a place in its
// own list), handed back with every request.
struct TransportPort {
    uintptr_t link;
    uint32_t portId;
    uint32_t portCount;
    uint32_t interfaceAddress;
};

// One PHY register as a request names it: the port number within the
// device, the BroadcastFlag with it when the caller set it; clause 22, or
// clause 45 with the MMD (0 to 31) and a 16-bit register.
struct PhyRegister {
    uint32_t port;
    bool clause45;
    uint32_t mmd;
    uint32_t reg;
};

// Receives the ports in the transport's order; false when no more can be
// taken (the transport then asks for no more).
using TransportPortSink = bool (*)(const TransportPort& port);

// Finds the ports, once per process (the client calls it once). Nothing is
// kept open when there are none.
void TransportOpen(TransportPortSink sink);

// One request each; false when it was refused or failed. A failed read
// leaves *value (and a failed memory read the buffer) as the transport left
// it. A memory write that fails part-way leaves what was written written.
bool TransportPhyRead(const TransportPort& port, const PhyRegister& where, uint16_t* value);
bool TransportPhyWrite(const TransportPort& port, const PhyRegister& where, uint16_t value);
bool TransportMemRead(const TransportPort& port, uint32_t portNumber, uint32_t address, uint32_t length,
                      uint8_t* buffer);
bool TransportMemWrite(const TransportPort& port, uint32_t portNumber, uint32_t address, uint32_t length,
                       const uint8_t* data);
bool TransportMacRead(const TransportPort& port, uint32_t offset, uint32_t* value);
bool TransportMacWrite(const TransportPort& port, uint32_t offset, uint32_t value);

// Closes whatever TransportOpen opened; requests fail from then on.
void TransportClose();

// What the transport learned beyond its ports, for a tool to show: why an
// interface was not listed, what a listed one is. `portId` is the id of the
// listed port a note describes, kNoPortId for none.
constexpr uint32_t kNoPortId = 0xFFFFFFFFu;
struct TransportNote {
    uint32_t portId;
    char subject[32];
    char text[192];
};
// Null past the end; valid until the next TransportOpen or TransportClose.
const TransportNote* TransportNoteAt(size_t i);

}  // namespace diag
