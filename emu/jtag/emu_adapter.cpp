#include "emu/jtag/emu_adapter.h"

#include "contract/backend.h"
#include "contract/phy_id.h"
#include "emu/phy/register_phy.h"
#include "jtag/adapters/sfl37x7.h"
#include "sim/chips.h"

#include <cstdio>

namespace emu {
namespace {

constexpr int kIrBits = 11;
constexpr uint32_t kIrCapture = 0x001;  // bits 1..0 = 01, as IEEE 1149.1 requires
constexpr uint32_t kIrIdcode = 0x001;
constexpr uint32_t kIrCommand = 0x45F;
constexpr uint32_t kIrRead = 0x446;
constexpr uint32_t kIrWrite = 0x447;
constexpr int kWordBits = 32;

constexpr uint32_t kStatusDone = 0x2;
constexpr uint32_t kStatusError = 0x1;

// A single gigabit port carrying the one-port bridge chip's model number.
class OnePortBridgePhy : public SolenPort {
public:
    static constexpr uint16_t kReg3 = static_cast<uint16_t>(VendorIdLow << 10 | 0x0B1);  // model 0x0B, revision 1
    OnePortBridgePhy() { OnePortBridgePhy::Reset(); }
    void Reset() override {
        SolenPort::Reset();
        regs[3] = kReg3;
    }
};

constexpr uint32_t Mask(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u; }

int Bytes(unsigned bits) { return static_cast<int>((bits + 7) / 8); }

bool Bit(const std::vector<uint8_t>& bytes, unsigned i) { return (bytes[i / 8] >> (i % 8) & 1) != 0; }

// Shifts `in` through a register of `length` bits that captured `capture`;
// fills `out` with the bits shifted out and returns what the register holds.
uint32_t Shift(int length, uint32_t capture, const std::vector<uint8_t>& in, unsigned bits, std::vector<uint8_t>* out) {
    uint64_t reg = capture & Mask(length);
    for (unsigned i = 0; i < bits; ++i) {
        if (out != nullptr && (reg & 1) != 0) (*out)[i / 8] = static_cast<uint8_t>((*out)[i / 8] | 1u << (i % 8));
        reg = reg >> 1 | static_cast<uint64_t>(Bit(in, i)) << (length - 1);
    }
    return static_cast<uint32_t>(reg);
}

int LowestPort(uint32_t mask) {
    for (int p = 0; p < kBridgePorts; ++p) {
        if ((mask >> p & 1) != 0) return p;
    }
    return -1;
}

}  // namespace

std::unique_ptr<JtagDevice> EightPortDevice(uint32_t idcode) {
    auto device = std::make_unique<JtagDevice>();
    device->chip.idcode = idcode;
    device->octen = std::make_unique<OctenChip>();
    for (int i = 0; i < OctenChip::kPortCount; ++i) device->chip.ports[static_cast<size_t>(i)] = &device->octen->Port(i);
    return device;
}

std::unique_ptr<JtagDevice> OnePortDevice(uint32_t idcode) {
    auto device = std::make_unique<JtagDevice>();
    device->chip.idcode = idcode;
    device->phys.push_back(std::make_unique<OnePortBridgePhy>());
    device->chip.ports[0] = device->phys[0].get();
    return device;
}

std::unique_ptr<JtagDevice> RegisterFileDevice(uint32_t idcode, uint16_t reg2, uint16_t reg3) {
    auto device = std::make_unique<JtagDevice>();
    device->chip.idcode = idcode;
    device->phys.push_back(std::make_unique<RegisterPhy>(reg2, reg3));
    device->chip.ports[0] = device->phys[0].get();
    return device;
}

uint32_t AdapterCall::TdiWord() const {
    uint32_t word = 0;
    for (size_t i = 0; i < tdi.size() && i < 4; ++i) word |= static_cast<uint32_t>(tdi[i]) << (8 * i);
    return word;
}

std::string AdapterCall::Text() const {
    char text[96];
    switch (op) {
        case AdapterOp::Open: return "open_sfl(" + name + ")";
        case AdapterOp::Close: return "close_sfl(" + name + ")";
        case AdapterOp::Voltage: std::snprintf(text, sizeof text, "set_tap_voltage(%d, %d, %d)", tap, a, b); break;
        case AdapterOp::Frequency: std::snprintf(text, sizeof text, "set_scan_frequency(%d)", a); break;
        case AdapterOp::Reset: std::snprintf(text, sizeof text, "tms_reset(%d)", tap); break;
        case AdapterOp::ScanIr:
        case AdapterOp::ScanDr: {
            const int digits = bits == 0 ? 1 : (bits >= 32 ? 8 : static_cast<int>((bits + 3) / 4));
            std::snprintf(text, sizeof text, "%s(%d, 0x%0*X, %u)", op == AdapterOp::ScanIr ? "scan_ir" : "scan_dr", tap,
                          digits, TdiWord(), bits);
            break;
        }
    }
    return text;
}

void JtagAdapter::Reset() {
    faults.Reset();
    log.clear();
    open = false;
    installed = true;
    state_ = {};
}

std::vector<std::string> JtagAdapter::Texts() const {
    std::vector<std::string> texts;
    for (const AdapterCall& call : log) texts.push_back(call.Text());
    return texts;
}

std::vector<std::string> JtagAdapter::ScanTexts() const {
    std::vector<std::string> texts;
    for (const AdapterCall& call : log) {
        if (call.IsScan()) texts.push_back(call.Text());
    }
    return texts;
}

size_t JtagAdapter::ScanCount() const {
    size_t n = 0;
    for (const AdapterCall& call : log) n += call.IsScan() ? 1 : 0;
    return n;
}

// Every call but open and close needs an open adapter; those naming a TAP a
// TAP number 1 to 4.
int JtagAdapter::Checked(AdapterCall& call, bool namesTap) {
    if (faults.Next()) return kAdapterInjected;
    if (call.op == AdapterOp::Open && !installed) return kAdapterNotInstalled;
    if (call.op == AdapterOp::Open || call.op == AdapterOp::Close) return 0;
    if (!open) return kAdapterNotOpen;
    if (namesTap && (call.tap < 1 || call.tap > kJtagPositions)) return kAdapterBadTap;
    return 0;
}

int JtagAdapter::Open(const char* name) {
    AdapterCall call(AdapterOp::Open, name != nullptr ? name : "(null)");
    call.result = Checked(call, false);
    if (call.result == 0) open = true;
    log.push_back(call);
    return call.result;
}

int JtagAdapter::Close(const char* name) {
    AdapterCall call(AdapterOp::Close, name != nullptr ? name : "(null)");
    call.result = Checked(call, false);
    open = false;
    log.push_back(call);
    return call.result;
}

int JtagAdapter::Voltage(int tap, int a, int b) {
    AdapterCall call(AdapterOp::Voltage);
    call.tap = tap;
    call.a = a;
    call.b = b;
    call.result = Checked(call, true);
    log.push_back(call);
    return call.result;
}

int JtagAdapter::Frequency(int frequency) {
    AdapterCall call(AdapterOp::Frequency);
    call.a = frequency;
    call.result = Checked(call, false);
    log.push_back(call);
    return call.result;
}

int JtagAdapter::TmsReset(int tap) {
    AdapterCall call(AdapterOp::Reset);
    call.tap = tap;
    call.result = Checked(call, true);
    if (call.result == 0) state_[static_cast<size_t>(tap - 1)].Reset();
    log.push_back(call);
    return call.result;
}

void BridgeTap::StartPhase(JtagChip& chip, uint32_t word) {
    TapState& state = state_;
    state.started = true;
    state.result = kStatusDone;
    if (chip.phasesBeforeSilence == 0) {
        ++chip.silentPhases;
        state.pollsLeft = kNever;
        return;
    }
    if (chip.phasesBeforeSilence > 0) --chip.phasesBeforeSilence;
    const int reg = static_cast<int>(state.command >> 1 & 0x7FFF);
    const uint32_t mask = state.command >> 16;
    switch (state.phase) {
        case Phase::Command:
            state.command = word;
            state.pollsLeft = chip.latency.command;
            return;
        case Phase::Read: {
            state.pollsLeft = chip.latency.read;
            const int port = LowestPort(mask);
            if (port < 0 || chip.ports[static_cast<size_t>(port)] == nullptr || reg == chip.errorRegister) {
                state.result = kStatusError;
                return;
            }
            ++chip.mdioReads;
            state.result |= static_cast<uint32_t>(chip.ports[static_cast<size_t>(port)]->ReadReg(reg)) << 8;
            return;
        }
        case Phase::Write: {
            state.pollsLeft = chip.latency.write;
            bool any = false;
            for (int p = 0; p < kBridgePorts; ++p) {
                if ((mask >> p & 1) != 0 && chip.ports[static_cast<size_t>(p)] != nullptr) any = true;
            }
            if (!any || reg == chip.errorRegister) {
                state.result = kStatusError;
                return;
            }
            for (int p = 0; p < kBridgePorts; ++p) {
                if ((mask >> p & 1) == 0 || chip.ports[static_cast<size_t>(p)] == nullptr) continue;
                ++chip.mdioWrites;
                chip.ports[static_cast<size_t>(p)]->WriteReg(reg, static_cast<uint16_t>(word));
            }
            return;
        }
        case Phase::None: return;
    }
}

uint32_t BridgeTap::BridgeStatusWord(JtagChip& chip) {
    TapState& state = state_;
    if (chip.forceStatus) return chip.statusOverride;
    if (state.pollsLeft == kNever) return 0;
    if (state.pollsLeft > 0) {
        --state.pollsLeft;
        return 0;
    }
    return state.result;
}

void BridgeTap::Scan(JtagChip* chip, bool ir, const std::vector<uint8_t>& tdi, unsigned bits,
                     std::vector<uint8_t>* tdo) {
    TapState& state = state_;
    if (chip == nullptr) {
        tdo->assign(tdo->size(), 0xFF);
    } else if (ir) {
        state.ir = Shift(kIrBits, kIrCapture, tdi, bits, tdo);
        state.phase = state.ir == kIrCommand ? Phase::Command
                      : state.ir == kIrRead  ? Phase::Read
                      : state.ir == kIrWrite ? Phase::Write
                                             : Phase::None;
        state.started = false;
    } else if (state.ir == kIrIdcode) {
        Shift(kWordBits, chip->idcode, tdi, bits, tdo);
    } else if (state.phase != Phase::None) {
        // Act on the word being loaded, then capture the answer to it.
        const uint32_t loaded = Shift(kWordBits, 0, tdi, bits, nullptr);
        if (!state.started) StartPhase(*chip, loaded);
        Shift(kWordBits, BridgeStatusWord(*chip), tdi, bits, tdo);
    } else {
        Shift(1, 0, tdi, bits, tdo);  // bypass
    }
}

int JtagAdapter::Scan(bool ir, int tap, const unsigned char* tdi, unsigned short bits, unsigned char* tdo) {
    AdapterCall call(ir ? AdapterOp::ScanIr : AdapterOp::ScanDr);
    call.tap = tap;
    call.bits = bits;
    const int bytes = Bytes(bits);
    call.tdi.assign(tdi, tdi + bytes);
    call.tdo.assign(static_cast<size_t>(bytes), 0);
    const bool injected = faults.Next();
    if (injected) {
        call.result = kAdapterInjected;
        call.tdo.assign(static_cast<size_t>(bytes), 0xFF);
    } else if (!open) {
        call.result = kAdapterNotOpen;
    } else if (tap < 1 || tap > kJtagPositions) {
        call.result = kAdapterBadTap;
    } else {
        state_[static_cast<size_t>(tap - 1)].Scan(taps[static_cast<size_t>(tap - 1)], ir, call.tdi, bits, &call.tdo);
    }
    for (int i = 0; i < bytes; ++i) tdo[i] = call.tdo[static_cast<size_t>(i)];
    if (logging) log.push_back(call);
    return call.result;
}

JtagAdapter& Adapter() {
    static JtagAdapter adapter;
    return adapter;
}

}  // namespace emu

namespace sfl37x7 {

bool LibraryBound() { return emu::Adapter().installed; }
int open_sfl(const char* name) { return emu::Adapter().Open(name); }
int close_sfl(const char* name) { return emu::Adapter().Close(name); }
int set_tap_voltage(int tap, int a, int b) { return emu::Adapter().Voltage(tap, a, b); }
int set_scan_frequency(int frequency) { return emu::Adapter().Frequency(frequency); }
int tms_reset(int tap) { return emu::Adapter().TmsReset(tap); }
int scan_ir(int tap, const unsigned char* tdi, unsigned short bits, unsigned char* tdo) {
    return emu::Adapter().Scan(true, tap, tdi, bits, tdo);
}
int scan_dr(int tap, const unsigned char* tdi, unsigned short bits, unsigned char* tdo) {
    return emu::Adapter().Scan(false, tap, tdi, bits, tdo);
}

}  // namespace sfl37x7
