// The register file of one PHY port and the link resolution every chip model
// shares. Concrete chips derive from it (directly, or through GigPhyPort) and
// supply Reset, ReadReg and WriteReg.
#pragma once

#include <array>
#include <cstdint>

enum LinkSpeed : int { Speed10 = 0, Speed100 = 1, Speed1000 = 2, SpeedNone = 3 };
enum LinkDuplex : int { DuplexHalf = 0, DuplexFull = 1, DuplexNone = 2 };

class PhyPort {
public:
    static constexpr int kRegisterCount = 32;
    // What every register holds before a chip's first Reset.
    static constexpr uint16_t kUnsetRegister = 0xDEAD;
    // A whole register file, as the chips' reset tables give it.
    using Registers = std::array<uint16_t, kRegisterCount>;

    PhyPort() {
        for (uint16_t& r : regs) r = kUnsetRegister;
    }
    virtual ~PhyPort() = default;
    PhyPort(const PhyPort&) = delete;
    PhyPort& operator=(const PhyPort&) = delete;

    // Stores the chip's reset value into all 32 registers, then resolves the
    // link and applies it to the chip's link-status register.
    virtual void Reset() = 0;
    // A register number outside 0 to 31 touches nothing outside the file.
    virtual uint16_t ReadReg(int reg) = 0;
    virtual void WriteReg(int reg, uint16_t value) = 0;

    // Decides speed and duplex from registers 0, 4, 5, 9 and 10; may clear
    // register 0 bit 9 and set register 1 bit 5 when it negotiates.
    void ResolveLink(LinkSpeed& speed, LinkDuplex& duplex);

    uint16_t regs[kRegisterCount];
};
