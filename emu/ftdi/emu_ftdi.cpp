#include "emu/ftdi/emu_ftdi.h"

#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace emu {
namespace {

constexpr uint16_t kVendor = 0x0403;
constexpr uint8_t kTck = 1u << 0, kTdi = 1u << 1, kTms = 1u << 3;

// Opcode bits of the data-shifting commands.
constexpr uint8_t kBitMode = 1u << 1, kLsbFirst = 1u << 3, kWriteTdi = 1u << 4, kReadTdo = 1u << 5,
                  kWriteTms = 1u << 6;

bool HighSpeed(const FtdiDevice& d) { return d.type == TYPE_2232H || d.type == TYPE_4232H || d.type == TYPE_232H; }
bool Adaptive(const FtdiDevice& d) { return d.type == TYPE_2232H || d.type == TYPE_232H; }

bool Shifting(TapState s) { return s == TapState::ShiftDr || s == TapState::ShiftIr; }

// The answer to one TCK: a known level, or bit `scanBit` of the scan in
// progress, known when the scan ends.
struct Sample {
    bool pending;
    bool value;
    unsigned scan;
    unsigned scanBit;
};

// The scans that ended in the command just run: their captures decided,
// their answer bits filled in.
void ResolveScans(FtdiInterface& f) {
    for (const FtdiInterface::EndedScan& scan : f.ended) {
        std::vector<uint8_t> tdo(scan.tdi.size(), 0);
        f.bridge.Scan(f.chip, scan.ir, scan.tdi, scan.bits, &tdo);
        for (auto p = f.pending.begin(); p != f.pending.end();) {
            if (p->scan != scan.scan) {
                ++p;
                continue;
            }
            if ((tdo[p->scanBit / 8] >> (p->scanBit % 8) & 1) != 0)
                f.fifo[p->byte] = static_cast<uint8_t>(f.fifo[p->byte] | 1u << p->bit);
            p = f.pending.erase(p);
        }
        JtagAdapter& log = Adapter();
        if (log.logging) {
            AdapterCall call(scan.ir ? AdapterOp::ScanIr : AdapterOp::ScanDr);
            call.tap = f.logTap;
            call.bits = scan.bits;
            call.tdi = scan.tdi;
            call.tdo = tdo;
            log.log.push_back(call);
        }
    }
    f.ended.clear();
    f.ready = f.fifo.size();
    for (const FtdiInterface::Pending& p : f.pending) f.ready = p.byte < f.ready ? p.byte : f.ready;
}

bool InIr(TapState s) {
    return s == TapState::ShiftIr || s == TapState::Exit1Ir || s == TapState::PauseIr || s == TapState::Exit2Ir;
}

// The answer bits of the scan still in progress that are known already: a
// long scan of a plain register is read in pieces while it shifts.
void ResolveShifted(FtdiInterface& f) {
    const bool ir = InIr(f.tap);
    if (f.pending.empty() || !f.bridge.Causal(ir)) return;
    BridgeTap sofar = f.bridge;
    std::vector<uint8_t> tdi = f.scanIn;
    tdi.resize((f.scanBits + 7) / 8);
    std::vector<uint8_t> tdo(tdi.size(), 0);
    sofar.Scan(f.chip, ir, tdi, f.scanBits, &tdo);
    for (auto p = f.pending.begin(); p != f.pending.end();) {
        if (p->scan != f.scanNumber || p->scanBit >= f.scanBits) {
            ++p;
            continue;
        }
        if ((tdo[p->scanBit / 8] >> (p->scanBit % 8) & 1) != 0)
            f.fifo[p->byte] = static_cast<uint8_t>(f.fifo[p->byte] | 1u << p->bit);
        p = f.pending.erase(p);
    }
    f.ready = f.fifo.size();
    for (const FtdiInterface::Pending& p : f.pending) f.ready = p.byte < f.ready ? p.byte : f.ready;
}

void EndScan(FtdiInterface& f, bool ir) {
    std::vector<uint8_t> tdi = f.scanIn;
    tdi.resize((f.scanBits + 7) / 8);
    f.ended.push_back({f.scanNumber, ir, std::move(tdi), f.scanBits});
}

// One TCK cycle: TMS and TDI are sampled on its rising edge, TDO answers with
// what the TAP drives in Shift-xR (the loopback answers TDI).
Sample Clock(FtdiInterface& f, bool tms, bool tdi) {
    if (f.clocks++ == 0) f.lowSetBeforeClock = (f.lowDirection & (kTck | kTdi | kTms)) == (kTck | kTdi | kTms);
    Sample s{false, true, 0, 0};
    if (f.loopback) s.value = tdi;
    if (Shifting(f.tap)) {
        if (!f.loopback) s = Sample{true, false, f.scanNumber, f.scanBits};
        if (f.scanIn.size() * 8 <= f.scanBits) f.scanIn.push_back(0);
        if (tdi) f.scanIn[f.scanBits / 8] = static_cast<uint8_t>(f.scanIn[f.scanBits / 8] | 1u << (f.scanBits % 8));
        ++f.scanBits;
    }
    if (f.tap == TapState::CaptureDr || f.tap == TapState::CaptureIr) {
        f.scanIn.clear();
        f.scanBits = 0;
        ++f.scanNumber;
    }
    const TapState next = NextTapState(f.tap, tms);
    if (next == TapState::UpdateDr) EndScan(f, false);
    if (next == TapState::UpdateIr) EndScan(f, true);
    if (next == TapState::TestLogicReset && f.tap != TapState::TestLogicReset) {
        ++f.tapResets;
        f.bridge.Reset();
    }
    f.tap = next;
    return s;
}

// An answer byte whose bit `positions[i]` gets sample i.
void Answer(FtdiInterface& f, const Sample* samples, const int* positions, unsigned n) {
    const size_t byte = f.fifo.size();
    uint8_t value = 0;
    for (unsigned i = 0; i < n; ++i) {
        if (samples[i].pending) {
            f.pending.push_back({byte, positions[i], samples[i].scan, samples[i].scanBit});
        } else if (samples[i].value) {
            value = static_cast<uint8_t>(value | 1u << positions[i]);
        }
    }
    f.fifo.push_back(value);
    if (f.pending.empty()) f.ready = f.fifo.size();
    if (f.fifo.size() > f.mostHeld) f.mostHeld = f.fifo.size();
}

void BadCommand(FtdiInterface& f, uint8_t opcode) {
    ++f.badCommands;
    f.fifo.push_back(0xFA);
    f.fifo.push_back(opcode);
    if (f.pending.empty()) f.ready = f.fifo.size();
}

// Clocks `n` bits (1 to 8) of one command and answers them when it reads:
// LSB first, sample i ends at bit 8 - n + i (the byte shifts in at bit 7);
// MSB first at bit n - 1 - i.
void ClockBits(FtdiInterface& f, unsigned n, bool lsb, bool read, bool (*tmsOf)(FtdiInterface&, unsigned, uint8_t),
               bool (*tdiOf)(FtdiInterface&, unsigned, uint8_t, bool), uint8_t data) {
    Sample samples[8];
    int positions[8];
    for (unsigned i = 0; i < n; ++i) {
        samples[i] = Clock(f, tmsOf(f, i, data), tdiOf(f, i, data, lsb));
        positions[i] = lsb ? static_cast<int>(8 - n + i) : static_cast<int>(n - 1 - i);
    }
    if (read) Answer(f, samples, positions, n);
}

bool HeldTms(FtdiInterface& f, unsigned, uint8_t) { return (f.lowValue & kTms) != 0; }
bool TmsBit(FtdiInterface&, unsigned i, uint8_t data) { return (data >> i & 1) != 0; }
bool HeldTdi(FtdiInterface& f, unsigned, uint8_t, bool) { return (f.lowValue & kTdi) != 0; }
bool TdiBit(FtdiInterface&, unsigned i, uint8_t data, bool lsb) { return (data >> (lsb ? i : 7 - i) & 1) != 0; }
bool TmsCommandTdi(FtdiInterface&, unsigned, uint8_t data, bool) { return (data & 0x80) != 0; }

void SetPin(FtdiInterface& f, uint8_t pin, bool level) {
    f.lowValue = static_cast<uint8_t>(level ? f.lowValue | pin : f.lowValue & ~pin);
}

// The bytes a complete command at `in` takes (0 when more must come first),
// for a valid data-shifting opcode.
size_t DataCommandSize(const uint8_t* in, size_t size) {
    const uint8_t op = in[0];
    if ((op & kBitMode) != 0) return (op & (kWriteTdi | kWriteTms)) != 0 ? 3 : 2;
    if (size < 3) return 0;
    const size_t bytes = static_cast<size_t>(in[1] | in[2] << 8) + 1;
    return (op & kWriteTdi) != 0 ? 3 + bytes : 3;
}

bool ValidDataOpcode(uint8_t op) {
    if ((op & 0x80) != 0 || (op & (kWriteTdi | kReadTdo | kWriteTms)) == 0) return false;
    // TMS commands shift bits LSB first and hold TDI at bit 7 of their byte.
    if ((op & kWriteTms) != 0) return (op & kWriteTdi) == 0 && (op & kBitMode) != 0 && (op & kLsbFirst) != 0;
    return true;
}

void RunDataCommand(FtdiInterface& f, const uint8_t* c) {
    const uint8_t op = c[0];
    const bool lsb = (op & kLsbFirst) != 0, read = (op & kReadTdo) != 0;
    if ((op & kWriteTms) != 0) {
        const unsigned n = (c[1] & 7u) + 1 > 7 ? 7 : (c[1] & 7u) + 1;  // TMS bits 6..0
        ClockBits(f, n, true, read, TmsBit, TmsCommandTdi, c[2]);
        SetPin(f, kTms, (c[2] >> (n - 1) & 1) != 0);
        SetPin(f, kTdi, (c[2] & 0x80) != 0);
        return;
    }
    const bool write = (op & kWriteTdi) != 0;
    if ((op & kBitMode) != 0) {
        const unsigned n = (c[1] & 7u) + 1;
        ClockBits(f, n, lsb, read, HeldTms, write ? TdiBit : HeldTdi, write ? c[2] : 0);
        if (write) SetPin(f, kTdi, TdiBit(f, n - 1, c[2], lsb));
        return;
    }
    const size_t bytes = static_cast<size_t>(c[1] | c[2] << 8) + 1;
    for (size_t i = 0; i < bytes; ++i) {
        const uint8_t data = write ? c[3 + i] : 0;
        ClockBits(f, 8, lsb, read, HeldTms, write ? TdiBit : HeldTdi, data);
        if (write) SetPin(f, kTdi, TdiBit(f, 7, data, lsb));
    }
}

// Runs one command at the front of the input, or answers 0xFA for an opcode
// the chip doesn't know; the bytes it took, 0 when it isn't complete yet.
size_t RunCommand(const FtdiDevice& d, FtdiInterface& f, const uint8_t* in, size_t size) {
    const uint8_t op = in[0];
    const bool refused = op == f.refuseOpcode;
    if (!refused && ValidDataOpcode(op)) {
        const size_t need = DataCommandSize(in, size);
        if (need == 0 || size < need) return 0;
        RunDataCommand(f, in);
        return need;
    }
    auto needs = [&](size_t n) { return size >= n; };
    const bool hs = HighSpeed(d);
    if (refused) {
        BadCommand(f, op);
        return 1;
    }
    switch (op) {
        case 0x80:
            if (!needs(3)) return 0;
            f.lowValue = in[1];
            f.lowDirection = in[2];
            return 3;
        case 0x82:
            return needs(3) ? 3 : 0;
        case 0x81:
        case 0x83: {
            // Inputs read their pulled-up level; outputs what was set.
            const Sample s{false, true, 0, 0};
            Sample samples[8];
            int positions[8];
            const uint8_t value = op == 0x81 ? static_cast<uint8_t>(f.lowValue | ~f.lowDirection) : 0xFF;
            for (int i = 0; i < 8; ++i) {
                samples[i] = s;
                samples[i].value = (value >> i & 1) != 0;
                positions[i] = i;
            }
            Answer(f, samples, positions, 8);
            return 1;
        }
        case 0x84: f.loopback = true; return 1;
        case 0x85: f.loopback = false; return 1;
        case 0x86:
            if (!needs(3)) return 0;
            f.divisor = static_cast<uint16_t>(in[1] | in[2] << 8);
            return 3;
        case 0x87: return 1;
        case 0x88:
        case 0x89: return 1;  // waits on GPIOL1: the emulated pin is always at the level waited for
        default: break;
    }
    if (hs) {
        switch (op) {
            case 0x8A: f.divideBy5 = false; return 1;
            case 0x8B: f.divideBy5 = true; return 1;
            case 0x8C:
            case 0x8D: return 1;
            case 0x8E: {
                if (!needs(2)) return 0;
                for (unsigned i = 0; i <= (in[1] & 7u); ++i) Clock(f, (f.lowValue & kTms) != 0, (f.lowValue & kTdi) != 0);
                return 2;
            }
            case 0x8F: {
                if (!needs(3)) return 0;
                const unsigned long clocks = (static_cast<unsigned long>(in[1] | in[2] << 8) + 1) * 8;
                for (unsigned long i = 0; i < clocks; ++i) Clock(f, (f.lowValue & kTms) != 0, (f.lowValue & kTdi) != 0);
                return 3;
            }
            default: break;
        }
    }
    if (Adaptive(d) && (op == 0x96 || op == 0x97)) return 1;
    BadCommand(f, op);
    return 1;
}

// A libusb device belongs to the context that listed it, and so does a
// handle opened on it, whichever libftdi context opens it; ftdi_free ends a
// context (libusb_exit), and a handle of an ended context is freed memory.
struct Handle {
    FtdiDevice* device;  // null once the device was unplugged
    int interface;
    ftdi_context* context;     // the one that listed the device
    bool contextEnded = false;
};

// The devices each live context has listed.
std::vector<std::pair<FtdiDevice*, ftdi_context*>>& Listings() {
    static std::vector<std::pair<FtdiDevice*, ftdi_context*>> listings;
    return listings;
}

// The context whose listing `device` came from: `opener`'s own when it listed
// it, else the latest other one's.
ftdi_context* ListerOf(FtdiDevice* device, ftdi_context* opener) {
    ftdi_context* lister = opener;
    for (const auto& listed : Listings()) {
        if (listed.first != device) continue;
        if (listed.second == opener) return opener;
        lister = listed.second;
    }
    return lister;
}

// Every open handle, so an unplug (FtdiBus::Reset) leaves them pointing at
// nothing, as libusb's handles of a vanished device answer "no device".
std::vector<Handle*>& OpenHandles() {
    static std::vector<Handle*> handles;
    return handles;
}

FtdiDevice* DeviceOf(libusb_device* dev) { return reinterpret_cast<FtdiDevice*>(dev); }
Handle* HandleOf(ftdi_context* ftdi) {
    Handle* h = reinterpret_cast<Handle*>(ftdi->usb_dev);
    if (h != nullptr && h->contextEnded) {
        std::fprintf(stderr, "emulated libftdi1: a handle used after ftdi_free ended the context that listed its device\n");
        std::abort();
    }
    return h;
}
bool Unplugged(const Handle* h) { return h->device == nullptr || Ftdi().gone; }

int Error(ftdi_context* ftdi, int code, const char* text) {
    ftdi->error_str = text;
    return code;
}

// Counts a bulk transfer; true when it fails (picked, or the devices gone).
bool TransferFails() {
    FtdiBus& bus = Ftdi();
    const bool picked = bus.transfers.Next();
    if (bus.goneAfter >= 0 && bus.transfers.calls() > bus.goneAfter) bus.gone = true;
    return picked || bus.gone;
}

}  // namespace

TapState NextTapState(TapState s, bool tms) {
    switch (s) {
        case TapState::TestLogicReset: return tms ? TapState::TestLogicReset : TapState::RunTestIdle;
        case TapState::RunTestIdle: return tms ? TapState::SelectDr : TapState::RunTestIdle;
        case TapState::SelectDr: return tms ? TapState::SelectIr : TapState::CaptureDr;
        case TapState::CaptureDr: return tms ? TapState::Exit1Dr : TapState::ShiftDr;
        case TapState::ShiftDr: return tms ? TapState::Exit1Dr : TapState::ShiftDr;
        case TapState::Exit1Dr: return tms ? TapState::UpdateDr : TapState::PauseDr;
        case TapState::PauseDr: return tms ? TapState::Exit2Dr : TapState::PauseDr;
        case TapState::Exit2Dr: return tms ? TapState::UpdateDr : TapState::ShiftDr;
        case TapState::UpdateDr: return tms ? TapState::SelectDr : TapState::RunTestIdle;
        case TapState::SelectIr: return tms ? TapState::TestLogicReset : TapState::CaptureIr;
        case TapState::CaptureIr: return tms ? TapState::Exit1Ir : TapState::ShiftIr;
        case TapState::ShiftIr: return tms ? TapState::Exit1Ir : TapState::ShiftIr;
        case TapState::Exit1Ir: return tms ? TapState::UpdateIr : TapState::PauseIr;
        case TapState::PauseIr: return tms ? TapState::Exit2Ir : TapState::PauseIr;
        case TapState::Exit2Ir: return tms ? TapState::UpdateIr : TapState::ShiftIr;
        case TapState::UpdateIr: return tms ? TapState::SelectDr : TapState::RunTestIdle;
    }
    return TapState::TestLogicReset;
}

void MpsseWrite(FtdiDevice& device, FtdiInterface& f, const uint8_t* bytes, size_t size) {
    // Outside MPSSE mode the bytes go to the UART: nothing answers them.
    if (!f.mpsseOn) return;
    f.input.insert(f.input.end(), bytes, bytes + size);
    size_t at = 0;
    while (at < f.input.size()) {
        const size_t used = RunCommand(device, f, f.input.data() + at, f.input.size() - at);
        if (used == 0) break;
        ResolveScans(f);
        at += used;
    }
    f.input.erase(f.input.begin(), f.input.begin() + static_cast<std::ptrdiff_t>(at));
}

FtdiDevice& FtdiBus::Add(uint16_t product, uint8_t busNumber, std::vector<uint8_t> portPath) {
    auto device = std::make_unique<FtdiDevice>();
    device->product = product;
    device->bus = busNumber;
    device->ports = std::move(portPath);
    const int count = product == 0x6011 ? 4 : product == 0x6014 ? 1 : 2;
    device->type = product == 0x6011 ? TYPE_4232H : product == 0x6014 ? TYPE_232H : TYPE_2232H;
    device->readBuffer = product == 0x6011 ? 2048 : product == 0x6014 ? 1024 : 4096;
    device->interfaces.resize(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) device->interfaces[static_cast<size_t>(i)].mpsse = product != 0x6011 || i < 2;
    devices.push_back(std::move(device));
    return *devices.back();
}

FtdiDevice& FtdiBus::AddFt2232D(uint8_t busNumber, std::vector<uint8_t> portPath) {
    FtdiDevice& device = Add(0x6010, busNumber, std::move(portPath));
    device.release = 0x0500;
    device.type = TYPE_2232C;
    device.readBuffer = 384;
    device.interfaces[1].mpsse = false;
    return device;
}

void FtdiBus::Reset() {
    for (Handle* h : OpenHandles()) h->device = nullptr;
    devices.clear();
    Listings().clear();
    transfers.Reset();
    shortReadAt = 0;
    goneAfter = -1;
    gone = false;
    ResetCounts();
}

FtdiBus& Ftdi() {
    static FtdiBus bus;
    return bus;
}

}  // namespace emu

using emu::Ftdi;
using emu::FtdiDevice;
using emu::FtdiInterface;

extern "C" {

struct ftdi_context* ftdi_new(void) {
    auto* ftdi = static_cast<ftdi_context*>(std::calloc(1, sizeof(ftdi_context)));
    if (ftdi == nullptr) return nullptr;
    ftdi->type = TYPE_BM;
    ftdi->interface = 0;
    ftdi->index = INTERFACE_A;
    return ftdi;
}

int ftdi_set_interface(struct ftdi_context* ftdi, enum ftdi_interface interface) {
    if (ftdi == nullptr) return -2;
    if (ftdi->usb_dev != nullptr) return emu::Error(ftdi, -3, "Interface can not be changed on an already open device");
    if (interface < INTERFACE_ANY || interface > INTERFACE_D) return emu::Error(ftdi, -1, "Unknown interface");
    const int index = interface == INTERFACE_ANY ? 0 : interface - INTERFACE_A;
    ftdi->interface = index;
    ftdi->index = static_cast<int>(INTERFACE_A) + index;
    return 0;
}

int ftdi_usb_close(struct ftdi_context* ftdi) {
    if (ftdi == nullptr) return -3;
    if (emu::Handle* h = emu::HandleOf(ftdi)) {
        if (h->device != nullptr) h->device->claimed[h->interface] = false;
        auto& handles = emu::OpenHandles();
        handles.erase(std::remove(handles.begin(), handles.end(), h), handles.end());
        delete h;
        ftdi->usb_dev = nullptr;
    }
    return 0;
}

void ftdi_free(struct ftdi_context* ftdi) {
    if (ftdi == nullptr) return;
    ftdi_usb_close(ftdi);
    for (emu::Handle* h : emu::OpenHandles()) {
        if (h->context == ftdi) h->contextEnded = true;
    }
    auto& listings = emu::Listings();
    listings.erase(std::remove_if(listings.begin(), listings.end(), [&](const auto& l) { return l.second == ftdi; }),
                   listings.end());
    std::free(ftdi);
}

int ftdi_usb_find_all(struct ftdi_context* ftdi, struct ftdi_device_list** devlist, int vendor, int product) {
    if (ftdi == nullptr) return -11;
    *devlist = nullptr;
    ftdi_device_list** tail = devlist;
    int count = 0;
    for (const auto& device : Ftdi().devices) {
        if (Ftdi().gone) break;
        // Vendor and product 0 stand for libftdi's default products.
        const bool match = (vendor == 0 && product == 0)
                               ? (device->product == 0x6001 || device->product == 0x6010 || device->product == 0x6011 ||
                                  device->product == 0x6014 || device->product == 0x6015)
                               : (vendor == emu::kVendor && product == device->product);
        if (!match) continue;
        auto* node = static_cast<ftdi_device_list*>(std::malloc(sizeof(ftdi_device_list)));
        if (node == nullptr) return emu::Error(ftdi, -3, "out of memory");
        node->next = nullptr;
        node->dev = reinterpret_cast<libusb_device*>(device.get());
        auto& listings = emu::Listings();
        const std::pair<FtdiDevice*, ftdi_context*> listed{device.get(), ftdi};
        if (std::find(listings.begin(), listings.end(), listed) == listings.end()) listings.push_back(listed);
        *tail = node;
        tail = &node->next;
        ++count;
    }
    return count;
}

void ftdi_list_free(struct ftdi_device_list** devlist) {
    for (ftdi_device_list* d = *devlist; d != nullptr;) {
        ftdi_device_list* next = d->next;
        std::free(d);
        d = next;
    }
    *devlist = nullptr;
}

int ftdi_usb_open_dev(struct ftdi_context* ftdi, struct libusb_device* dev) {
    if (ftdi == nullptr) return -8;
    FtdiDevice* device = emu::DeviceOf(dev);
    if (Ftdi().gone) return emu::Error(ftdi, -4, "usb_open() failed");
    if (device->openError != 0) return emu::Error(ftdi, device->openError, device->openErrorText.c_str());
    const int interface = ftdi->interface;
    if (interface >= static_cast<int>(device->interfaces.size()) || device->claimed[interface]) {
        return emu::Error(ftdi, -5, "unable to claim usb device. Make sure the default FTDI driver is not in use");
    }
    device->claimed[interface] = true;
    auto* handle = new emu::Handle{device, interface, emu::ListerOf(device, ftdi)};
    emu::OpenHandles().push_back(handle);
    ftdi->usb_dev = reinterpret_cast<libusb_device_handle*>(handle);
    ftdi->type = static_cast<ftdi_chip_type>(device->type);
    return 0;
}

namespace emu {
namespace {
// A reset or a purge of both buffers: nothing the chip held is left.
int EmptyBuffers(ftdi_context* ftdi, int unavailable, const char* failure) {
    Handle* h = HandleOf(ftdi);
    if (h == nullptr) return Error(ftdi, unavailable, "USB device unavailable");
    if (Unplugged(h)) return Error(ftdi, -1, failure);
    FtdiInterface& f = h->device->interfaces[static_cast<size_t>(h->interface)];
    f.input.clear();
    f.fifo.clear();
    f.pending.clear();
    f.ready = 0;
    return 0;
}
}  // namespace
}  // namespace emu

int ftdi_usb_reset(struct ftdi_context* ftdi) { return emu::EmptyBuffers(ftdi, -2, "FTDI reset failed"); }

int ftdi_tcioflush(struct ftdi_context* ftdi) {
    return emu::EmptyBuffers(ftdi, -3, "FTDI purge of RX buffer failed");
}

int ftdi_set_bitmode(struct ftdi_context* ftdi, unsigned char, unsigned char mode) {
    emu::Handle* h = emu::HandleOf(ftdi);
    if (h == nullptr) return emu::Error(ftdi, -2, "USB device unavailable");
    if (emu::Unplugged(h)) return emu::Error(ftdi, -1, "unable to configure bitbang mode. Perhaps not a BM/2232C type chip?");
    FtdiInterface& f = h->device->interfaces[static_cast<size_t>(h->interface)];
    // An interface without an engine takes the request and stays a UART.
    f.mpsseOn = mode == BITMODE_MPSSE && f.mpsse;
    f.input.clear();
    if (f.mpsseOn) {
        f.loopback = false;
        f.divideBy5 = true;
    }
    return 0;
}

int ftdi_set_latency_timer(struct ftdi_context* ftdi, unsigned char latency) {
    if (emu::HandleOf(ftdi) == nullptr) return emu::Error(ftdi, -3, "USB device unavailable");
    return latency == 0 ? emu::Error(ftdi, -1, "latency out of range. Only valid for 1-255") : 0;
}

int ftdi_write_data(struct ftdi_context* ftdi, const unsigned char* buf, int size) {
    emu::Handle* h = emu::HandleOf(ftdi);
    if (h == nullptr) return emu::Error(ftdi, -666, "USB device unavailable");
    emu::FtdiBus& bus = Ftdi();
    ++bus.writes;
    if (emu::TransferFails() || emu::Unplugged(h)) return emu::Error(ftdi, -1, "usb bulk write failed");
    bus.bytesWritten += static_cast<unsigned long>(size);
    emu::MpsseWrite(*h->device, h->device->interfaces[static_cast<size_t>(h->interface)], buf,
                    static_cast<size_t>(size));
    return size;
}

int ftdi_read_data(struct ftdi_context* ftdi, unsigned char* buf, int size) {
    emu::Handle* h = emu::HandleOf(ftdi);
    if (h == nullptr) return emu::Error(ftdi, -666, "USB device unavailable");
    emu::FtdiBus& bus = Ftdi();
    ++bus.reads;
    if (emu::TransferFails() || emu::Unplugged(h))
        return emu::Error(ftdi, emu::Unplugged(h) ? LIBUSB_ERROR_NO_DEVICE : LIBUSB_ERROR_IO, "usb bulk read failed");
    FtdiInterface& f = h->device->interfaces[static_cast<size_t>(h->interface)];
    emu::ResolveShifted(f);
    size_t n = f.ready < static_cast<size_t>(size) ? f.ready : static_cast<size_t>(size);
    size_t drop = 0;
    if (bus.shortReadAt != 0 && bus.transfers.calls() == bus.shortReadAt) {
        drop = f.ready - n / 2;  // half arrives, the rest of what was there is lost
        n /= 2;
    }
    std::memcpy(buf, f.fifo.data(), n);
    const size_t taken = n + drop;
    f.fifo.erase(f.fifo.begin(), f.fifo.begin() + static_cast<std::ptrdiff_t>(taken));
    f.ready -= taken;
    for (FtdiInterface::Pending& p : f.pending) p.byte -= taken;
    bus.bytesRead += static_cast<unsigned long>(n);
    return static_cast<int>(n);
}

const char* ftdi_get_error_string(struct ftdi_context* ftdi) {
    return ftdi != nullptr && ftdi->error_str != nullptr ? ftdi->error_str : "";
}

uint8_t libusb_get_bus_number(libusb_device* dev) { return emu::DeviceOf(dev)->bus; }

int libusb_get_device_descriptor(libusb_device* dev, struct libusb_device_descriptor* desc) {
    const FtdiDevice& device = *emu::DeviceOf(dev);
    *desc = libusb_device_descriptor{};
    desc->bLength = LIBUSB_DT_DEVICE_SIZE;
    desc->bDescriptorType = LIBUSB_DT_DEVICE;
    desc->bcdUSB = device.type == TYPE_2232C ? 0x0110 : 0x0200;
    desc->idVendor = emu::kVendor;
    desc->idProduct = device.product;
    desc->bcdDevice = device.release;
    desc->bNumConfigurations = 1;
    return 0;
}

int libusb_get_port_numbers(libusb_device* dev, uint8_t* port_numbers, int port_numbers_len) {
    const std::vector<uint8_t>& ports = emu::DeviceOf(dev)->ports;
    if (static_cast<int>(ports.size()) > port_numbers_len) return LIBUSB_ERROR_OVERFLOW;
    std::memcpy(port_numbers, ports.data(), ports.size());
    return static_cast<int>(ports.size());
}

}  // extern "C"
