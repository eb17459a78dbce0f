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

// One row of an enumerator's model-to-port-count reading.
struct ModelPorts {
    int model;
    int ports;
};

// The parallel-port enumerator reads the model alone, not the revision, so
// the shared model 9 counts as the single-port chip (the eight-port one is
// reached over JTAG); every model not listed is one port.
constexpr ModelPorts kLptModelRows[] = {{kModelQuarn, 4}, {kModelDual, 2}};
constexpr int kLptDefaultPorts = 1;

// The JTAG enumerator knows the bridge of two models only: model 9 is the
// eight-port chip there (the single-port model-9 chip has no bridge), model
// 11 the single-port one. Any other model is no bridge: 0 ports.
constexpr ModelPorts kJtagModelRows[] = {{kModelShared, 8}, {kModelBridgeSingle, 1}};
constexpr int kJtagNoBridge = 0;

// The port count `rows` give `model`, or `otherwise` when no row names it.
template <std::size_t N>
constexpr int PortsOfModel(const ModelPorts (&rows)[N], int model, int otherwise) {
    for (const ModelPorts& row : rows) {
        if (row.model == model) return row.ports;
    }
    return otherwise;
}
