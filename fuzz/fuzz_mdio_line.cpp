// The parallel-port line and frame code and the MDIO slave under random port
// bytes, random cable types and random line levels. Each input is a run of
// steps (raw register writes and reads, single line bits, edges fed straight
// to the slave, host and cable changes, frames at any address and register);
// then the port is put back in its idle state, as every enumeration does, and
// a whole valid frame pair must still decode right: one frame to resynchronise
// the slave, then a write and a read of the PHY that must land and answer.
#include "contract/phy_id.h"
#include "emu/lpt/emu_port.h"
#include "emu/phy/register_phy.h"
#include "fuzz/byte_reader.h"
#include "lpt/lpt_backend.h"
#include "lpt/lpt_line.h"
#include "lpt/mdio_frame.h"
#include "lpt/port_access.h"
#include "platform/port_io.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint16_t kBase = 0x378;
constexpr int kMaxSteps = 48;

void Require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

emu::EmuParallelPort& Port() {
    static emu::EmuParallelPort& port = [] () -> emu::EmuParallelPort& {
        emu::EmuParallelPort& p = emu::Lpt().AddPort("LPT1", kBase, emu::Cable::Default);
        LptInit();
        LptEnablePortAccess();  // the raw register steps below come before any line access
        return p;
    }();
    return port;
}

// The host wiring that drives each emulated cable.
int CableTypeOf(emu::Cable cable) { return static_cast<int>(cable); }

emu::Cable CableFrom(uint32_t pick) { return static_cast<emu::Cable>(1 + pick % 3); }

uint16_t RandomRegister(fuzz::ByteReader& in) {
    static constexpr uint16_t kOffsets[] = {0, 1, 2, 0x402, 3, 0x400, 0x401};
    return static_cast<uint16_t>(kBase + kOffsets[in.Below(sizeof kOffsets / sizeof kOffsets[0])]);
}

void CheckFrames(const emu::MdioSlave& slave) {
    for (const emu::MdioFrame& f : slave.frames) {
        Require(f.address >= 0 && f.address < emu::MdioSlave::kAddresses, "frame address in 0..31");
        Require(f.reg >= 0 && f.reg < 32, "frame register in 0..31");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ByteReader in(data, size);
    emu::EmuParallelPort& port = Port();
    emu::RegisterPhy phy(VendorIdHigh, 0x2C90);
    port.slave = emu::MdioSlave{};
    const int phyAddress = static_cast<int>(in.Below(32));
    port.slave.Place(phyAddress, &phy);
    port.cable = CableFrom(in.Take<uint8_t>());
    LptLine line = LptLineOf(kBase, CableTypeOf(port.cable));
    port.data = 0xFF;
    port.control = 0x0C;
    port.ecr = 0;
    port.faults.Reset();
    port.ClearTrace();

    for (int step = 0; step < kMaxSteps && !in.empty(); ++step) {
        switch (in.Below(9)) {
            case 0: platform::PortWriteByte(RandomRegister(in), in.Take<uint8_t>()); break;
            case 1: platform::PortReadByte(RandomRegister(in)); break;
            case 2: LptWriteBit(line, in.Take<uint8_t>() & 1); break;
            case 3: {
                const uint8_t bit = LptReadBit(line);
                Require(bit == 0 || bit == 0x80, "a read bit is 0 or 0x80");
                break;
            }
            case 4: {
                // A burst of edges straight into the slave, one level per bit.
                const uint32_t levels = in.Take<uint32_t>();
                const int count = static_cast<int>(in.Below(33));
                for (int i = 0; i < count; ++i) port.slave.RisingEdge((levels >> i & 1u) != 0);
                break;
            }
            case 5: line = LptLineOf(kBase, in.Interesting()); break;
            case 6: port.cable = CableFrom(in.Take<uint8_t>()); break;
            case 7: {
                const unsigned address = static_cast<unsigned>(in.Interesting());
                const unsigned reg = static_cast<unsigned>(in.Interesting());
                MdioReadFrame(line, address, reg);
                break;
            }
            case 8: {
                const unsigned address = static_cast<unsigned>(in.Interesting());
                const unsigned reg = static_cast<unsigned>(in.Interesting());
                MdioWriteFrame(line, address, reg, in.Take<uint16_t>());
                break;
            }
        }
        CheckFrames(port.slave);
    }

    // Host and cable of one wiring, the port idle as an enumeration leaves it.
    port.cable = CableFrom(in.Take<uint8_t>());
    line = LptLineOf(kBase, CableTypeOf(port.cable));
    platform::PortWriteByte(static_cast<uint16_t>(kBase + 0x402), 0x20);
    platform::PortWriteByte(static_cast<uint16_t>(kBase + 2), 0x0C);
    const unsigned reg = in.Below(32);
    const uint16_t value = in.Take<uint16_t>();

    MdioReadFrame(line, static_cast<unsigned>(phyAddress), 0);  // resynchronises the slave
    const size_t before = port.slave.frames.size();
    MdioWriteFrame(line, static_cast<unsigned>(phyAddress) | 0x20u, reg | 0x40u, value);  // wide fields are cut
    Require(port.slave.frames.size() == before + 1, "the write frame decodes");
    const emu::MdioFrame& w = port.slave.frames.back();
    Require(w.write && w.address == phyAddress && w.reg == static_cast<int>(reg) && w.value == value,
            "the write frame decodes to its fields");
    Require(phy.regs[reg] == value, "the write lands");
    const uint16_t read = MdioReadFrame(line, static_cast<unsigned>(phyAddress), reg);
    Require(read == value, "the read gives the written value");
    Require(port.slave.frames.size() == before + 2 && !port.slave.frames.back().write,
            "the read frame decodes");
    CheckFrames(port.slave);
    port.slave.Place(phyAddress, nullptr);
    return 0;
}
