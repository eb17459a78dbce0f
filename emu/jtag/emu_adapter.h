// The emulated USB JTAG adapter behind jtag/adapters/sfl37x7.h: four TAP positions,
// each empty or holding a chip with an 11-bit instruction register, an IDCODE
// and the JTAG-to-MDIO bridge on PHY ports, with a log of every library call.
//
// Scans follow a shift register: a register of L bits captures its value,
// shifts the call's bits in at the top and out at the bottom (first bit in bit
// 0 of byte 0), and keeps the last L bits shifted in. A scan reads exactly the
// (bits + 7) / 8 bytes of tdi the count covers and writes as many bytes of
// tdo, never more. An empty position reads all ones, as a pulled-up TDO does.
//
// The bridge: a data scan after JTAG_IR_MDIO_COMMAND loads the command word; the
// first data scan after JTAG_IR_MDIO_READ starts the read of the lowest port
// in the command's mask, the first after JTAG_IR_MDIO_WRITE writes the value to
// every port in the mask. Later data scans in the same phase are polls. Each
// phase answers busy (0) for its latency in status captures, then done with
// the read value in bits 23..8, or the error bit alone for a port that isn't
// fitted or the chip's error register. To let a latency of 0 answer in the very
// scan that starts a phase, the bridge acts on the word being shifted in
// before it chooses what that scan captures.
#pragma once

#include "emu/fault.h"
#include "sim/multi_port_chips.h"
#include "sim/phy_port.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace emu {

constexpr int kJtagPositions = 4;
constexpr int kBridgePorts = 16;
// A latency that never ends: the bridge never reports done.
constexpr int kNever = -1;

// Status captures of each bridge phase that answer busy before done.
struct BridgeLatency {
    int command = 0;
    int read = 0;
    int write = 0;
};

struct JtagChip {
    uint32_t idcode = 0;
    std::array<PhyPort*, kBridgePorts> ports{};  // the bridge's ports; null: none
    BridgeLatency latency;
    // Reads and writes of this register end with the error bit.
    int errorRegister = -1;
    // When set, every bridge status capture is statusOverride.
    bool forceStatus = false;
    uint32_t statusOverride = 0;
    // Bridge phases answered before the bridge goes silent for good (every
    // later phase busy forever); negative: it never does.
    long phasesBeforeSilence = -1;
    unsigned silentPhases = 0;  // phases begun after the silence
    unsigned mdioReads = 0;
    unsigned mdioWrites = 0;
};

// A chip and the PHY ports its bridge reaches, built on the simulated chip
// models: the eight-port chip (model 0x09 in register 3), a single gigabit
// port whose register 3 carries model 0x0B, or one register file with the
// identifier registers a test needs.
struct JtagDevice {
    JtagChip chip;
    std::unique_ptr<OctenChip> octen;
    std::vector<std::unique_ptr<PhyPort>> phys;
    PhyPort& Port(int i) { return *chip.ports[static_cast<size_t>(i)]; }
};
std::unique_ptr<JtagDevice> EightPortDevice(uint32_t idcode);
std::unique_ptr<JtagDevice> OnePortDevice(uint32_t idcode);
std::unique_ptr<JtagDevice> RegisterFileDevice(uint32_t idcode, uint16_t reg2, uint16_t reg3);

enum class AdapterOp { Open, Close, Voltage, Frequency, Reset, ScanIr, ScanDr };

struct AdapterCall {
    explicit AdapterCall(AdapterOp o, std::string n = {}) : op(o), name(std::move(n)) {}
    AdapterOp op;
    std::string name;           // open_sfl, close_sfl
    int tap = 0, a = 0, b = 0;  // TAP; voltage arguments; a: the frequency
    unsigned bits = 0;
    std::vector<uint8_t> tdi;  // the bytes read
    std::vector<uint8_t> tdo;  // the bytes written
    int result = 0;
    // "open_sfl(USB0)", "set_tap_voltage(1, 25, 13)", "scan_dr(1, 0x00080004, 32)"
    std::string Text() const;
    uint32_t TdiWord() const;  // up to the first four bytes of tdi
    bool IsScan() const { return op == AdapterOp::ScanIr || op == AdapterOp::ScanDr; }
};

// Library results of the emulator's own.
constexpr int kAdapterNotOpen = 1;
constexpr int kAdapterBadTap = 2;
constexpr int kAdapterInjected = 0x7F;
constexpr int kAdapterNotInstalled = -1;  // what the binding gives for a library it can't load

// One TAP of a chip (or an empty position) scan by scan: the instruction
// register, IDCODE, bypass and the bridge's phases. The adapter library
// emulator has four; an emulated MPSSE interface one behind its TAP state
// machine.
class BridgeTap {
public:
    // Test-Logic-Reset: IDCODE selected, the bridge in no phase.
    void Reset() { state_ = {}; }
    // One whole scan of `bits` bits on `chip` (null: nothing fitted, TDO
    // pulled up): `tdi` holds the bits shifted in, `tdo` gets the bits
    // shifted out, both (bits + 7) / 8 bytes.
    void Scan(JtagChip* chip, bool ir, const std::vector<uint8_t>& tdi, unsigned bits, std::vector<uint8_t>* tdo);
    // True when a scan's output bits follow from its capture and the bits
    // shifted in before them alone, as a plain register's do; false for a
    // bridge phase's data scan, which answers the word it loads.
    bool Causal(bool ir) const { return ir || state_.ir == 0x001 || state_.phase == Phase::None; }

private:
    enum class Phase { None, Command, Read, Write };
    struct TapState {
        uint32_t ir = 0x001;
        Phase phase = Phase::None;
        bool started = false;
        int pollsLeft = 0;
        uint32_t command = 0;
        uint32_t result = 0;  // the status the phase ends with
    };
    void StartPhase(JtagChip& chip, uint32_t word);
    uint32_t BridgeStatusWord(JtagChip& chip);
    TapState state_;
};

class JtagAdapter {
public:
    // Chips at TAP numbers 1 to 4 (index 0 to 3); null: nothing fitted.
    std::array<JtagChip*, kJtagPositions> taps{};
    // Counts every call; the one it picks fails with kAdapterInjected and, for
    // a scan, leaves 0xFF in every tdo byte it may write.
    FaultCounter faults;
    std::vector<AdapterCall> log;
    // Off: calls are not logged (a poll of seconds in real time would fill
    // the log with millions of scans).
    bool logging = true;
    bool open = false;
    // Off: the library is not installed (open_sfl fails, LibraryBound says so).
    bool installed = true;

    // Forgets the log, the faults, the open state and every TAP's state; the
    // chips stay fitted.
    void Reset();
    std::vector<std::string> Texts() const;
    std::vector<std::string> ScanTexts() const;  // the scans alone
    size_t ScanCount() const;

    int Open(const char* name);
    int Close(const char* name);
    int Voltage(int tap, int a, int b);
    int Frequency(int frequency);
    int TmsReset(int tap);
    int Scan(bool ir, int tap, const unsigned char* tdi, unsigned short bits, unsigned char* tdo);

private:
    int Checked(AdapterCall& call, bool namesTap);
    std::array<BridgeTap, kJtagPositions> state_{};
};

// The one adapter of the test process.
JtagAdapter& Adapter();

}  // namespace emu
