// A simulated MDIO bus of 32 addresses and the device list built from it. The
// bus does not own its ports: single-port chips are static objects and the
// multi-port chips own theirs.
#pragma once

#include "contract/backend.h"
#include "sim/phy_port.h"

#include <cstdint>

// One listed device. The back-end handle of a simulated device is the address
// of its record; a later scan rewrites the records in place.
struct SimDeviceRecord {
    int32_t portCount;  // 1, 4 or 8; 0 ends the list
    int32_t baseAddress;
    int32_t interfaceType;
    int32_t interfaceAddress;
};

class PhyBus {
public:
    static constexpr int kAddressCount = 32;
    static constexpr int kRecordCount = 32;
    // Where ResolveAddress puts a bus address outside 0 to 31.
    static constexpr int kNoAddress = -1;

    constexpr PhyBus() = default;
    PhyBus(const PhyBus&) = delete;
    PhyBus& operator=(const PhyBus&) = delete;

    // An address outside 0 to 31 is ignored.
    void Attach(int address, PhyPort* port);
    // Empties the slot if it still holds `port`.
    void Detach(int address, const PhyPort* port);

    struct Identity {
        bool present;
        int model;
        int revision;
    };
    // Reads registers 2 and 3 through the port: ordinary accesses.
    Identity Identify(int address);

    // Addresses outside 0 to 31 and empty addresses read 0xFFFF and drop writes.
    uint16_t ReadReg(int address, int reg);
    void WriteReg(int address, int reg, uint16_t value);

    // Rebuilds the device list from address 0 up and starts handing it out
    // from its first record.
    void ScanBus();
    // The record at the cursor; false at the end of the list, with nothing written.
    bool NextDevice(BackendHandle* handle, int* interfaceType, int* interfaceAddress, int* portCount);
    // base + port of the record `handle`; false for a null handle. The port is
    // not compared with the record's port count and carries no broadcast
    // meaning; a sum outside 0 to 31 gives kNoAddress.
    static bool ResolveAddress(BackendHandle handle, int port, int* address);

    const SimDeviceRecord* Records() const { return records_; }

private:
    PhyPort* slots_[kAddressCount] = {};
    SimDeviceRecord records_[kRecordCount] = {};
    unsigned cursor_ = 0;
    // Interface addresses of the Solen and Mirel records: 1 at load and never
    // reset, so every scan continues where the last one stopped.
    unsigned solenCount_ = 1;
    unsigned mirelCount_ = 1;
};

// The library's bus (sim_board.cpp); the simulation's operations reach the
// chips through it. It is constant-initialised, so it is there before any
// dynamic initialisation runs.
extern PhyBus SimBus;
