// The common base of the gigabit chip models: the link-status register 17 and
// a traffic model (a packet generator with a limit and a 32-bit received
// counter) that advances on every register access while it is switched on.
#pragma once

#include "contract/phy_id.h"
#include "sim/phy_port.h"
#include "sim/registers.h"

#include <cstdint>

// The gigabit chips' reset values: they differ only in registers 3, 4 and 5.
constexpr PhyPort::Registers GigResetValues(uint16_t idLow, uint16_t abilities) {
    return {
        0x1340, 0x794D, VendorIdHigh, idLow, abilities, abilities, 0x000D, 0xA008,  // 0-7
        0x6001, 0x0300, 0x3C00, 0x0000, 0x0000, 0x0000, 0x0000, 0x3000,            // 8-15
        0x0D3A, 0x0016, 0x0000, 0x0000, 0x0000, 0x0000, 0x000B, 0x0000,            // 16-23
        0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,            // 24-31
    };
}

class GigPhyPort : public PhyPort {
public:
    GigPhyPort() = default;

    // A register outside 0 to 31 reads 0xFFFF and changes nothing, not even
    // the traffic model: it is no access to this port's file.
    uint16_t ReadReg(int reg) override;
    void WriteReg(int reg, uint16_t value) override;
    virtual bool IsLoopback() = 0;

    // Applies a resolution to register 17: link up, 1000, 100 and full duplex;
    // without a link only the link bit clears.
    void UpdateLinkStatus(LinkSpeed speed, LinkDuplex duplex);

    uint32_t receivedCount = 0;
    uint32_t generatedCount = 0;

    // Packets until the generator stops, by limit code (register 26 bits
    // 13..11); code 0 has no limit.
    static constexpr uint32_t kGeneratorLimits[8] = {0, 1, 10, 100, 1000, 10000, 100000, 10000000};

protected:
    // Register 0 bit 14, the loopback every gigabit chip has.
    bool ControlLoopback() const { return (regs[simreg::kControl] & simreg::kCtlLoopback) != 0; }
    // Every gigabit chip's Reset: its 32 values, then the link resolved and
    // shown in register 17. The counters are left alone.
    void LoadResetValues(const Registers& values);
    // Steps shared with the multi-port chips' WriteReg: store, then act on
    // registers 0, 25 and 26. False for a register outside 0 to 31.
    bool StoreAndAct(int reg, uint16_t value);
    // One traffic step when the generator runs or counting is on.
    void TrafficIfOn();

    void SimulateTraffic();
    uint32_t GeneratePackets(uint32_t amount);
    void CountReceived(uint32_t amount);
    void LatchCounter();
    void OnCounterControlWrite(int reg, uint16_t value);

private:
    void ResolveAndShow();
};
