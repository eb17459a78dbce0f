// The board library over its shipped libusb layer, on an emulated libusb
// whose devices send whatever descriptors the input gives: boards that
// declare their interface through MS OS 2.0 or 1.0 descriptors, with any
// bytes of those descriptors (and of the device, configuration and string
// descriptors) changed, cut short or replaced; devices that declare another
// interface or nothing; and, between the exports, devices unplugged and
// plugged back (a new device object, as a re-enumeration gives), failed
// opens, claims and transfers, and firmware downloads after which the board
// restarts and comes back on the bus.
//
// Besides AddressSanitizer's reports, every export must leave the library's
// libusb objects balanced (no device list or parsed descriptor kept, every
// open handle with its interface claimed, no call real libusb would crash
// on), a request's result must be that of its one vendor transfer, and a
// count never exceeds the devices on the bus.
//
// InitTavik runs once per process (see fuzz_board_exports.cpp).
#include "board/tavik_dac_intf.h"
#include "emu/board/emu_board.h"
#include "emu/clock.h"
#include "emu/usb/emu_libusb.h"
#include "emu/usb/ms_os_descriptors.h"
#include "fuzz/quiet_stdout.h"
#include "fuzz/byte_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMaxDevices = 3;
constexpr int kMaxCalls = 32;
constexpr size_t kMaxBlob = 600;
constexpr uint8_t kVendorCode = 0x21;
using emu::usb::MsOs10Properties;
using emu::usb::MsOs10String;
using emu::usb::MsOs20Bos;
using emu::usb::MsOs20Set;
constexpr char kOtherGuid[] = "{11111111-2222-3333-4444-555555555555}";

void Check(bool ok) {
    if (!ok) std::abort();
}

// One device on the bus: its descriptors, the board behind its vendor
// requests, and where it is plugged.
struct Peripheral {
    std::shared_ptr<emu::usb::Device> device = std::make_shared<emu::usb::Device>();
    emu::EmuBoard board;
    std::vector<uint8_t> msOs20Set, msOs10Props;
    uint8_t propsInterface = 0;
    int id = -1;           // on the bus while Plugged(id)
    bool away = false;     // restarted, back after its absent enumerations
    int restartsSeen = 0;

    int Answer(const emu::usb::Setup& s, std::vector<uint8_t>& data) {
        if (s.requestType == 0xC0 && s.request == kVendorCode && s.index == 7 && !msOs20Set.empty()) {
            data = msOs20Set;
            return static_cast<int>(data.size());
        }
        if (s.requestType == 0xC1 && s.request == kVendorCode && s.index == 5 && !msOs10Props.empty() &&
            (s.value >> 8) == propsInterface) {
            data = msOs10Props;
            return static_cast<int>(data.size());
        }
        if (board.faults.Next()) return -1;  // LIBUSB_ERROR_IO
        const auto moved = board.Handle(s.requestType, s.request, s.value, s.index, s.length, data);
        if (board.restarts != restartsSeen) {
            // The board drops off the bus as it restarts.
            restartsSeen = board.restarts;
            emu::usb::LibUsb().Unplug(id);
            away = true;
        }
        return moved ? static_cast<int>(*moved) : -9;  // LIBUSB_ERROR_PIPE
    }
};

// Any blob of a device changed from the input: a byte set, a cut, or all
// of it replaced.
void Mutate(fuzz::ByteReader& r, std::vector<uint8_t>& blob) {
    const uint8_t how = r.Take<uint8_t>() % 4;
    if (how == 0 && !blob.empty()) {
        blob[r.Below(static_cast<uint32_t>(blob.size()))] = r.Take<uint8_t>();
    } else if (how == 1 && !blob.empty()) {
        const size_t at = r.Below(static_cast<uint32_t>(blob.size())), n = r.Take<uint8_t>() % 4 + 1;
        for (size_t i = 0; i < n && at + i < blob.size(); ++i) blob[at + i] = r.Take<uint8_t>();
    } else if (how == 2) {
        blob.resize(r.Below(static_cast<uint32_t>(blob.size()) + 1));
    } else {
        blob = r.Bytes(r.Below(kMaxBlob));
    }
}

struct World : QuietStdout {
    std::vector<std::unique_ptr<Peripheral>> peripherals;
    std::vector<USB_Device*> handedOut;  // every object OpenDevice gave: valid for the process
    std::string imagePath;

    World() {
        imagePath = "/tmp/fuzz_board_libusb_" + std::to_string(::getpid()) + ".bin";
        emu::usb::LibUsb().beforeListing = [this] {
            for (auto& p : peripherals) {
                if (p->away && p->board.Enumerated()) {
                    p->away = false;
                    p->id = emu::usb::LibUsb().Plug(p->device);
                }
            }
        };
        Quiet();
        Check(InitTavik());
        Loud();
    }
    ~World() { std::remove(imagePath.c_str()); }

    int PluggedCount() const {
        int n = 0;
        for (const auto& p : peripherals) n += emu::usb::LibUsb().Plugged(p->id);
        return n;
    }
};

World& TheWorld() {
    static World world;
    return world;
}

// A new bus for each input: the previous devices unplugged (the library's
// objects still bound to them go stale, as after a real unplug), these
// plugged.
void BuildBus(World& w, fuzz::ByteReader& r) {
    emu::usb::Host& host = emu::usb::LibUsb();
    host.UnplugAll();
    host.transfers.clear();
    w.peripherals.clear();
    const int count = static_cast<int>(r.Below(kMaxDevices + 1));
    for (int i = 0; i < count; ++i) {
        auto p = std::make_unique<Peripheral>();
        emu::usb::Device& d = *p->device;
        const uint8_t kind = r.Take<uint8_t>() % 5;
        const uint8_t interfaces = static_cast<uint8_t>(r.Below(3) + 1);
        const uint8_t itf = static_cast<uint8_t>(r.Below(interfaces));
        const std::string guid = kind == 2 ? kOtherGuid : emu::kBoardGuid;
        d.deviceDescriptor = emu::usb::DeviceDescriptor(0x1D50, static_cast<uint16_t>(0x6100 + i));
        d.configurations = {emu::usb::ConfigurationDescriptor(1, std::vector<uint8_t>(interfaces, 0xFF))};
        d.strings = {{0, {4, 3, 0x09, 0x04}}, {1, emu::usb::StringDescriptor("Maker")}};
        d.portPath = {static_cast<uint8_t>(i + 1)};
        if (kind == 0 || kind == 2 || kind == 4) {
            p->msOs20Set = MsOs20Set(guid, itf);
            d.bos = MsOs20Bos(static_cast<uint16_t>(p->msOs20Set.size()), kVendorCode);
        }
        if (kind == 1 || kind == 4) {
            d.strings.push_back({0xEE, MsOs10String(kVendorCode)});
            p->msOs10Props = MsOs10Properties(guid);
            p->propsInterface = itf;
        }
        // kind 3: a device that declares nothing.
        const int mutations = static_cast<int>(r.Below(4));
        for (int m = 0; m < mutations; ++m) {
            switch (r.Take<uint8_t>() % 6) {
            case 0: Mutate(r, d.deviceDescriptor); break;
            case 1: Mutate(r, d.configurations[0]); break;
            case 2: Mutate(r, d.bos); break;
            case 3: Mutate(r, p->msOs20Set); break;
            case 4: Mutate(r, p->msOs10Props); break;
            case 5: Mutate(r, d.strings.back().second); break;
            }
        }
        const uint8_t flags = r.Take<uint8_t>();
        d.kernelDriver = flags & 1;
        if (flags & 2) d.configuration = flags & 4 ? 0 : 2;  // unconfigured, or a value it doesn't have
        if (flags & 8) d.openFaults.FailCall(r.Below(4) + 1);
        if (flags & 16) d.claimFaults.FailCall(r.Below(4) + 1);
        if (flags & 32) d.transferFaults.FailCall(r.Below(12) + 1);
        d.handler = [raw = p.get()](const emu::usb::Setup& s, std::vector<uint8_t>& data) {
            return raw->Answer(s, data);
        };
        p->id = host.Plug(p->device);
        w.peripherals.push_back(std::move(p));
    }
}

// What every export leaves behind.
void CheckBalanced() {
    const emu::usb::Host& host = emu::usb::LibUsb();
    Check(host.misuse.empty());
    Check(host.deviceLists == 0);
    Check(host.parsedDescriptors == 0);
    Check(host.handles == host.claims);
    // One context for the process; where libusb hears of no device that
    // comes and goes, each listing has a fresh one, and a board opened
    // through an earlier one keeps that one until it is closed.
    Check(host.contexts >= 1 && host.contexts <= 1 + host.handles);
}

bool IsBoardRequest(const emu::usb::Transfer& t) {
    return (t.setup.requestType == 0x40 || t.setup.requestType == 0xC0) && t.setup.request == emu::kBoardRequest;
}

// A request export made at most one transfer, and its result is that one's.
void CheckRequest(size_t from, bool result) {
    const auto& log = emu::usb::LibUsb().transfers;
    Check(log.size() - from <= 1);
    Check(result == (log.size() > from && IsBoardRequest(log[from]) && log[from].result == log[from].setup.length));
}

USB_Device* PickDevice(World& w, fuzz::ByteReader& r) {
    const uint8_t pick = r.Take<uint8_t>();
    if (pick < 32 || w.handedOut.empty()) return OpenDevice(pick % 4);
    return w.handedOut[pick % w.handedOut.size()];
}

void WriteImage(const std::string& path, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    Check(f != nullptr);
    for (size_t i = 0; i < size; ++i) std::fputc(static_cast<int>((i * 13) & 0xFF), f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = TheWorld();
    fuzz::ByteReader r(data, size);
    w.Quiet();
    emu::Clock() = emu::VirtualClock{};
    BuildBus(w, r);
    emu::usb::Host& host = emu::usb::LibUsb();
    int lastCount = 0;

    for (int call = 0; call < kMaxCalls && !r.empty(); ++call) {
        const uint8_t op = r.Take<uint8_t>() % 12;
        const size_t from = host.transfers.size();
        switch (op) {
        case 0:
        case 1: {
            lastCount = GetDeviceCount();
            Check(lastCount >= 0 && lastCount <= w.PluggedCount());
            for (int i = 0; i < lastCount; ++i) {
                USB_Device* d = OpenDevice(i);
                Check(d != nullptr);
                if (std::find(w.handedOut.begin(), w.handedOut.end(), d) == w.handedOut.end()) w.handedOut.push_back(d);
            }
            Check(OpenDevice(lastCount) == nullptr);
            break;
        }
        case 2: {
            uint8_t info[256];
            CheckRequest(from, GetSystemInformation(PickDevice(w, r), info));
            break;
        }
        case 3:
        case 4: {
            USB_Device* d = PickDevice(w, r);
            const uint8_t selector = r.Take<uint8_t>() & 1 ? 0x14 : static_cast<uint8_t>(r.Interesting());
            const uint16_t address = r.Take<uint16_t>();
            const uint16_t length = static_cast<uint16_t>(r.Take<uint8_t>() % 40);
            std::vector<uint8_t> buffer(length ? length : 1, 0x5A);
            if (op == 3) CheckRequest(from, ReadEEPROM(d, selector, address, buffer.data(), length));
            else CheckRequest(from, WriteEEPROM(d, selector, address, buffer.data(), length));
            break;
        }
        case 5: {
            uint8_t value[4] = {1, 2, 3, 4};
            USB_Device* d = PickDevice(w, r);
            const uint16_t reg = r.Take<uint16_t>();
            if (r.Take<uint8_t>() & 1) CheckRequest(from, ReadLocalReg(d, reg, value));
            else CheckRequest(from, WriteLocalReg(d, reg, value));
            break;
        }
        case 6:
            CheckRequest(from, ResetTavik(PickDevice(w, r)));
            break;
        case 7:
            if (!w.peripherals.empty()) {
                Peripheral& p = *w.peripherals[r.Below(static_cast<uint32_t>(w.peripherals.size()))];
                host.Unplug(p.id);
            }
            break;
        case 8:
            // Plugged back: a new device object at the same port.
            if (!w.peripherals.empty()) {
                Peripheral& p = *w.peripherals[r.Below(static_cast<uint32_t>(w.peripherals.size()))];
                if (!host.Plugged(p.id) && !p.away) p.id = host.Plug(p.device);
            }
            break;
        case 9:
            if (!w.peripherals.empty()) {
                Peripheral& p = *w.peripherals[r.Below(static_cast<uint32_t>(w.peripherals.size()))];
                const uint8_t which = r.Take<uint8_t>() % 3;
                const long k = r.Below(8) + 1;
                if (which == 0) p.device->transferFaults.FailCall(k);
                else if (which == 1) p.device->openFaults.FailCall(k);
                else p.device->claimFaults.FailCall(k);
            }
            break;
        case 10: {
            // A download: the board restarts and stays away for some enumerations.
            USB_Device* d = PickDevice(w, r);
            WriteImage(w.imagePath, r.Below(3 * 1024 + 1));
            for (auto& p : w.peripherals) {
                const uint8_t away = r.Take<uint8_t>();
                p->board.absentEnumerations = away < 16 ? -1 : away % 8;
            }
            const int count = InstallFirmware(d, w.imagePath.c_str());
            Check(count >= 0 && count <= w.PluggedCount());
            break;
        }
        case 11: {
            uint8_t bytes[64] = {};
            const uint32_t length = r.Take<uint8_t>() % 65;
            CheckRequest(from, WriteSWIF(PickDevice(w, r), bytes, length));
            break;
        }
        }
        CheckBalanced();
    }
    w.Loud();
    return 0;
}
