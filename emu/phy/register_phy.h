// A PHY that is only a register file, for emulated hardware that needs a PHY
// of its own choosing behind it (another maker's identifier, a model number no
// simulated chip has). Every register is plain storage; registers outside 0
// to 31 read as the idle line and take no writes.
#pragma once

#include "sim/phy_port.h"

#include <cstdint>

namespace emu {

class RegisterPhy : public PhyPort {
public:
    RegisterPhy(uint16_t id1, uint16_t id2) : id1_(id1), id2_(id2) { RegisterPhy::Reset(); }

    void Reset() override {
        for (uint16_t& r : regs) r = 0;
        regs[2] = id1_;
        regs[3] = id2_;
    }
    uint16_t ReadReg(int reg) override {
        ++reads;
        return InRange(reg) ? regs[reg] : 0xFFFF;
    }
    void WriteReg(int reg, uint16_t value) override {
        ++writes;
        if (InRange(reg)) regs[reg] = value;
    }

    unsigned reads = 0;
    unsigned writes = 0;

private:
    static bool InRange(int reg) { return reg >= 0 && reg < kRegisterCount; }
    uint16_t id1_, id2_;
};

}  // namespace emu
