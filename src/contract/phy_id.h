// The clause-22 identity of a PHY as every back end reads it: identifier
// registers 2 and 3, the vendor identifier all the chips share, the model and
// revision fields of register 3, and what each enumerator takes a model's
// port count to be.
#pragma once

#include <cstddef>
#include <cstdint>

// Identifier register 2 holds the vendor identifier's high 16 bits; register
// 3 its low 6 bits (15..10), then the model (9..4) and the revision (3..0).
constexpr int kPhyIdHighRegister = 2;
constexpr int kPhyIdLowRegister = 3;

// The vendor identifier carried by the simulated chips and required by the
// parallel-port and JTAG enumerators.
constexpr uint16_t VendorIdHigh = 0x5158;
constexpr uint16_t VendorIdLow = 0x2D;

constexpr int kVendorIdLowShift = 10;
constexpr uint16_t kModelField = 0x03F0;
constexpr int kModelShift = 4;
constexpr uint16_t kRevisionField = 0x000F;
constexpr int kModelCount = 64;  // a 6-bit field

constexpr int ModelOf(uint16_t idLow) { return (idLow & kModelField) >> kModelShift; }
constexpr int RevisionOf(uint16_t idLow) { return idLow & kRevisionField; }

// Register 3 of a chip: the shared vendor bits above its model and revision.
constexpr uint16_t PhyIdLow(int model, int revision) {
    return static_cast<uint16_t>((VendorIdLow << kVendorIdLowShift) | (model << kModelShift) | revision);
}

// The models the system knows, by the chip they name.
constexpr int kModelSolen = 7;   // single-port gigabit
constexpr int kModelQuarn = 8;   // four-port gigabit
constexpr int kModelShared = 9;  // the single-port 10/100 (revision 0) and the eight-port gigabit (revision 15)
constexpr int kModelDual = 10;   // a two-port chip the simulation does not model
constexpr int kModelBridgeSingle = 11;  // a single-port chip that carries the JTAG bridge
constexpr int kRevisionMirel = 0;
constexpr int kRevisionOcten = 15;
constexpr int kAnyRevision = -1;

// The catalogue of PHY chips: every reader of a model's port count or bridge
// takes it from here.
struct PhyModelRow {
    int model;
    int revision;  // kAnyRevision: the row holds for every revision of the model
    int ports;
    bool bridge;   // carries the JTAG-to-MDIO bridge
};

constexpr PhyModelRow kPhyCatalogue[] = {
    {kModelSolen, kAnyRevision, 1, false},
    {kModelQuarn, kAnyRevision, 4, false},
    // The shared model's single-port chip comes first: a reader that sees the
    // model alone takes it for this one.
    {kModelShared, kRevisionMirel, 1, false},
    {kModelShared, kRevisionOcten, 8, true},
    {kModelDual, kAnyRevision, 2, false},
    {kModelBridgeSingle, kAnyRevision, 1, true},
};

// The first row of `model` (of any revision) that carries a bridge when
// `bridgeOnly`, or null.
constexpr const PhyModelRow* FirstRowOfModel(int model, bool bridgeOnly) {
    for (const PhyModelRow& row : kPhyCatalogue) {
        if (row.model == model && (row.bridge || !bridgeOnly)) return &row;
    }
    return nullptr;
}

// The port count of the chip `model` and `revision` name exactly.
constexpr int PortsOfChip(int model, int revision) {
    for (const PhyModelRow& row : kPhyCatalogue) {
        if (row.model == model && (row.revision == revision || row.revision == kAnyRevision)) return row.ports;
    }
    return 0;
}

// The parallel-port enumerator reads the model alone, not the revision, so
// the shared model counts as its single-port chip (the eight-port one is
// reached over JTAG); a model the catalogue doesn't name is one port.
constexpr int kLptDefaultPorts = 1;
constexpr int LptPortsOfModel(int model) {
    const PhyModelRow* row = FirstRowOfModel(model, false);
    return row != nullptr ? row->ports : kLptDefaultPorts;
}

// The JTAG enumerator knows the bridge chips alone, by model: the shared
// model is the eight-port chip there (the single-port one has no bridge).
// Any other model is no bridge: 0 ports.
constexpr int kJtagNoBridge = 0;
constexpr int JtagPortsOfModel(int model) {
    const PhyModelRow* row = FirstRowOfModel(model, true);
    return row != nullptr ? row->ports : kJtagNoBridge;
}
