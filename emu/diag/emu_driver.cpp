#include "emu/diag/emu_driver.h"

#include <algorithm>
#include <cstring>

namespace emu {
namespace {

// What the driver accepts at open: read/write, exclusive, existing object,
// synchronous I/O.
constexpr uint32_t kWantedAccess = 0xC0000000u;
constexpr uint32_t kWantedShare = 0;
constexpr uint32_t kWantedDisposition = 3;  // OPEN_EXISTING
constexpr uint32_t kWantedFlags = 0;

constexpr uint32_t kBroadcast = 0x40000000u;
constexpr uint32_t kPortQueryLimit = 64;
constexpr uint32_t kMemChunkLimit = 128;
constexpr uint32_t kMemWriteBlock = 144;
constexpr uint32_t kRegisterLimit = 32;

uint32_t WordAt(const std::vector<uint8_t>& block, size_t i) {
    const uint8_t* at = block.data() + 4 * i;
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

void PutWordAt(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

DiagEmuPort* FindPort(DiagEmuDevice& device, uint32_t portId) {
    for (DiagEmuPort& port : device.ports)
        if (port.present == 1 && port.portId == portId) return &port;
    return nullptr;
}

PhyPort* FindPhy(DiagEmuPort& port, uint32_t number) {
    return number < port.phys.size() ? port.phys[number] : nullptr;
}

bool InMemory(const DiagEmuPort& port, uint32_t address, uint32_t length) {
    return address <= port.memory.size() && length <= port.memory.size() - address;
}

}  // namespace

uint32_t DiagLoggedRequest::Word(size_t i) const { return 4 * i + 4 <= in.size() ? WordAt(in, i) : 0xFFFFFFFFu; }

DiagEmuDevice& DiagDriverEmu::AddDevice(const std::string& name) {
    devices_.emplace_back();
    devices_.back().name = name;
    return devices_.back();
}

std::vector<DiagLoggedRequest> DiagDriverEmu::Requests(uint32_t code) const {
    std::vector<DiagLoggedRequest> found;
    std::copy_if(log.begin(), log.end(), std::back_inserter(found),
                 [code](const DiagLoggedRequest& r) { return r.code == code; });
    return found;
}

platform::DeviceHandle DiagDriverEmu::Open(const DiagOpenCall& call) {
    opens.push_back(call);
    const bool rightParameters = call.access == kWantedAccess && call.shareMode == kWantedShare &&
                                 call.disposition == kWantedDisposition && call.flags == kWantedFlags;
    auto device = std::find_if(devices_.begin(), devices_.end(),
                               [&](const DiagEmuDevice& d) { return d.name == call.name; });
    // Share mode 0 asked for exclusive use: a second open of the same object fails.
    if (!rightParameters || device == devices_.end() || device->openCount != 0) return platform::kNoDevice;
    platform::DeviceHandle handle = nullptr;
    if (!device->nullHandle) {
        handle = reinterpret_cast<platform::DeviceHandle>(nextHandle_);
        nextHandle_ += 4;
    }
    handles_[handle] = &*device;
    ++device->openCount;
    opens.back().opened = true;
    return handle;
}

bool DiagDriverEmu::Close(platform::DeviceHandle handle) {
    auto it = handles_.find(handle);
    if (it == handles_.end()) return false;
    --it->second->openCount;
    handles_.erase(it);
    return true;
}

bool DiagDriverEmu::Control(platform::DeviceHandle handle, uint32_t code, const void* in, uint32_t inSize, void* out,
                            uint32_t outSize, uint32_t* returned) {
    if (returned != nullptr) *returned = 0;
    auto it = handles_.find(handle);
    if (it == handles_.end()) return false;
    DiagEmuDevice& device = *it->second;

    DiagLoggedRequest entry{device.name, code, {}, outSize, false};
    if (in != nullptr) entry.in.assign(static_cast<const uint8_t*>(in), static_cast<const uint8_t*>(in) + inSize);
    // Both counters see every request, so k counts from the test's arming.
    const bool anyFault = anyRequest.Next();
    const bool memFault = code == kDrvMemWrite && memWrites.Next();

    uint32_t written = 0;
    bool ok = !anyFault && !memFault && (in != nullptr || inSize == 0) &&
              (out != nullptr || outSize == 0);
    if (ok) {
        ok = Serve(device, code, entry.in, static_cast<uint8_t*>(out), outSize, &written);
    }
    entry.ok = ok;
    log.push_back(std::move(entry));
    if (ok && returned != nullptr) *returned = written;
    return ok;
}

bool DiagDriverEmu::Serve(DiagEmuDevice& device, uint32_t code, const std::vector<uint8_t>& in, uint8_t* out,
                          uint32_t outSize, uint32_t* written) {
    const size_t words = in.size() / 4;
    auto reply = [&](const void* bytes, uint32_t count) {
        if (device.shortReplies) return;
        std::memcpy(out, bytes, count);
        *written = count;
    };
    auto replyWord = [&](uint32_t value) {
        uint8_t bytes[4];
        PutWordAt(bytes, value);
        reply(bytes, 4);
    };

    if (code == kDrvPortInfo) {
        if (in.size() != 4 || outSize != 16) return false;
        const uint32_t index = WordAt(in, 0);
        if (index >= kPortQueryLimit || static_cast<long>(index) == device.failQueryAt) return false;
        uint8_t info[16] = {};
        if (index < device.ports.size()) {
            const DiagEmuPort& port = device.ports[index];
            PutWordAt(info, port.portId);
            PutWordAt(info + 4, port.portCount);
            PutWordAt(info + 8, port.interfaceAddress);
            PutWordAt(info + 12, port.present);
        }
        reply(info, sizeof info);
        return true;
    }

    // Every other request names its port by the identifier the query gave.
    if (words == 0) return false;
    DiagEmuPort* port = FindPort(device, WordAt(in, 0));
    if (port == nullptr) return false;

    switch (code) {
    case kDrvPhyRead: {
        if (in.size() != 12 || outSize != 4 || WordAt(in, 2) >= kRegisterLimit) return false;
        PhyPort* phy = FindPhy(*port, WordAt(in, 1));
        if (phy == nullptr) return false;
        replyWord(device.phyReplyHighBits << 16 | phy->ReadReg(static_cast<int>(WordAt(in, 2))));
        return true;
    }
    case kDrvPhyWrite: {
        if (in.size() != 16 || outSize != 0 || WordAt(in, 2) >= kRegisterLimit || WordAt(in, 3) > 0xFFFF)
            return false;
        const int reg = static_cast<int>(WordAt(in, 2));
        const auto value = static_cast<uint16_t>(WordAt(in, 3));
        const uint32_t number = WordAt(in, 1);
        if (number & kBroadcast) {
            for (PhyPort* phy : port->phys)
                if (phy != nullptr) phy->WriteReg(reg, value);
            return true;
        }
        PhyPort* phy = FindPhy(*port, number);
        if (phy == nullptr) return false;
        phy->WriteReg(reg, value);
        return true;
    }
    case kDrvMemRead: {
        if (in.size() != 16) return false;
        const uint32_t address = WordAt(in, 2), length = WordAt(in, 3);
        if (outSize != length || !InMemory(*port, address, length)) return false;
        if (length != 0) reply(port->memory.data() + address, length);
        return true;
    }
    case kDrvMemWrite: {
        if (in.size() != kMemWriteBlock || outSize != 0) return false;
        const uint32_t address = WordAt(in, 2), length = WordAt(in, 3);
        if (length > kMemChunkLimit || !InMemory(*port, address, length)) return false;
        std::copy_n(in.begin() + 16, length, port->memory.begin() + address);
        return true;
    }
    case kDrvMacRead: {
        if (in.size() != 12 || outSize != 4 || WordAt(in, 1) != 0) return false;
        auto reg = device.macRegisters.find(WordAt(in, 2));
        replyWord(reg == device.macRegisters.end() ? 0 : reg->second);
        return true;
    }
    case kDrvMacWrite: {
        if (in.size() != 16 || outSize != 0 || WordAt(in, 1) != 0) return false;
        device.macRegisters[WordAt(in, 2)] = WordAt(in, 3);
        return true;
    }
    default:
        return false;
    }
}

DiagDriverEmu& DiagDriver() {
    // Never destroyed: the library's detach runs during static destruction.
    static DiagDriverEmu* const driver = new DiagDriverEmu;
    return *driver;
}

}  // namespace emu

namespace platform {

DeviceHandle OpenDeviceObject(const char* name, uint32_t access, uint32_t shareMode, uint32_t disposition,
                              uint32_t flags) {
    return emu::DiagDriver().Open({name != nullptr ? name : "", access, shareMode, disposition, flags, false});
}

bool ControlDeviceObject(DeviceHandle device, uint32_t code, const void* in, uint32_t inSize, void* out,
                         uint32_t outSize, uint32_t* returned) {
    return emu::DiagDriver().Control(device, code, in, inSize, out, outSize, returned);
}

bool CloseDeviceObject(DeviceHandle device) { return emu::DiagDriver().Close(device); }

}  // namespace platform
