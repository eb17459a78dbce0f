// The emulated USB JTAG adapter behind platform/sfl37x7.h: four TAP positions,
// each empty or holding a chip with an 11-bit instruction register, an IDCODE
// and the JTAG-to-MDIO bridge on PHY ports, with a log of every library call.
//
// Scans follow a real shift register: a register of L bits captures its value,
// shifts the call's bits in at the top and out at the bottom (first bit in bit
// 0 of byte 0), and takes the last L bits shifted in. A scan reads exactly the
// (bits + 7) / 8 bytes of tdi the count covers and writes as many bytes of
// tdo, never more; every call's byte counts are in the log.
//
// The emulated bridge acts on the word shifted into its command or write
// register before it answers, so a latency of 0 reports done in the very scan
// that starts the access.
#pragma once

#include "emu/fault.h"
#include "sim/phy_port.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace emu {

constexpr int kJtagPositions = 4;
constexpr int kBridgePorts = 16;
// A latency that never ends: the bridge never reports done.
constexpr int kNever = -1;

// How many status captures of each bridge phase (the run of data scans after
// an MDIO instruction is loaded) answer busy before done.
struct BridgeLatency {
    int command = 0;
    int read = 0;
    int write = 0;
};

struct JtagChip {
    uint32_t idcode = 0;
    uint32_t irCapture = 0x001;  // bits 1..0 = 01, as IEEE 1149.1 requires
    std::array<PhyPort*, kBridgePorts> ports{};  // the bridge's ports; null: none
    BridgeLatency latency;
    // The bridge answers done and error for a read or write of this register.
    int errorRegister = -1;
    // When set, every bridge status capture returns statusOverride.
    bool forceStatus = false;
    uint32_t statusOverride = 0;
};

// A chip with its own register-file PHYs: identifier register 2 VendorIdHigh,
// register 3 the vendor's low bits with the model of an 8-port (0x09) or a
// 1-port (0x0B) device, or whatever register 3 the caller gives.
struct JtagDevice {
    JtagChip chip;
    std::vector<std::unique_ptr<PhyPort>> phys;
};
std::unique_ptr<JtagDevice> MakeJtagDevice(uint32_t idcode, int portCount, uint16_t reg3);
std::unique_ptr<JtagDevice> EightPortDevice(uint32_t idcode);
std::unique_ptr<JtagDevice> OnePortDevice(uint32_t idcode);
constexpr uint16_t kEightPortReg3 = 0xB491;  // 0x2D << 10 | model 0x09 << 4 | revision 1
constexpr uint16_t kOnePortReg3 = 0xB4B1;    // 0x2D << 10 | model 0x0B << 4 | revision 1

enum class AdapterOp { Open, Close, Voltage, Frequency, Reset, ScanIr, ScanDr };

struct AdapterCall {
    AdapterOp op;
    std::string name;            // open_sfl, close_sfl
    int tap = 0, a = 0, b = 0;   // TAP; voltage arguments; a: the frequency
    unsigned bits = 0;
    std::vector<uint8_t> tdi;    // the bytes read
    std::vector<uint8_t> tdo;    // the bytes written
    int result = 0;
    // "scan_dr(1, 0x00080004, 32)", "set_tap_voltage(1, 25, 13)", ...
    std::string Text() const;
    uint32_t TdiWord() const;  // up to the first four bytes of tdi
};

// Library results of the emulator's own.
constexpr int kAdapterNotOpen = 1;
constexpr int kAdapterBadTap = 2;
constexpr int kAdapterInjected = 0x7F;

class JtagAdapter {
public:
    // Chips at TAP numbers 1 to 4 (index 0 to 3); null: nothing fitted, the
    // scan chain reads all ones.
    std::array<JtagChip*, kJtagPositions> taps{};
    // Counts every call; the one it picks fails with kAdapterInjected and, for
    // a scan, leaves 0xFF in every tdo byte it may write.
    FaultCounter faults;
    std::vector<AdapterCall> log;
    bool open = false;

    void Reset();
    std::vector<std::string> Texts() const;
    // The log's scans alone, as (op, tap, tdi word, bits) texts.
    std::vector<std::string> ScanTexts() const;

    int Open(const char* name);
    int Close(const char* name);
    int Voltage(int tap, int a, int b);
    int Frequency(int frequency);
    int TmsReset(int tap);
    int Scan(bool ir, int tap, const unsigned char* tdi, unsigned short bits, unsigned char* tdo);

private:
    struct TapState {
        uint32_t ir = 0x001;
        int phase = -1;  // the MDIO instruction loaded, or -1
        int pollsLeft = 0;
        uint32_t command = 0;
        uint16_t data = 0;
        bool dataLoaded = false;
        bool performed = false;
        uint32_t result = 0;
    };
    int Checked(AdapterCall& call, int tap);
    uint32_t BridgeStatusWord(JtagChip& chip, TapState& state);
    uint32_t ScanDrWord(JtagChip& chip, TapState& state, uint32_t in, int* length);
    std::array<TapState, kJtagPositions> state_{};
};

// The one adapter of the test process.
JtagAdapter& Adapter();

}  // namespace emu
