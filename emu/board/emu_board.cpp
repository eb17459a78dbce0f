#include "emu/board/emu_board.h"

#include <algorithm>

namespace emu {
namespace {

constexpr uint8_t kVendorOut = 0x40;  // host to device, vendor, device
constexpr uint8_t kVendorIn = 0xC0;
constexpr uint16_t kFirmwareLast = 0x00FF;
constexpr uint16_t kSystem = 0x0100;
constexpr uint16_t kSystemInfoValue = 0x0000;
constexpr uint16_t kResetValue = 0x0101;
constexpr uint16_t kEepromBase = 0x0200;
constexpr uint16_t kSpiConfig = 0x0300;
constexpr uint16_t kSpiEnable = 0x0301;
constexpr uint16_t kSpiData = 0x0302;
constexpr uint16_t kLocalReg = 0x0400;
constexpr uint16_t kSwifConfigure = 0x1000;
constexpr uint16_t kSwifStart = 0x1001;
constexpr uint16_t kSwifStop = 0x1002;
constexpr uint16_t kSwifWrite = 0x1003;
constexpr size_t kChunkMax = 1024;
constexpr size_t kEepromSize = 0x10000;

}  // namespace

EmuBoard::EmuBoard() {
    for (size_t i = 0; i < systemInfo.size(); ++i) systemInfo[i] = static_cast<uint8_t>(i ^ 0x5A);
    eeproms[0x14].assign(kEepromSize, 0xFF);
    eeproms[0x16].assign(kEepromSize, 0xFF);
}

void EmuBoard::Restart() {
    ++restarts;
    awayFor_ = absentEnumerations;
    if (onRestart) onRestart();
}

bool EmuBoard::Enumerated() {
    if (!plugged_) return false;
    if (lingering_ > 0) {
        --lingering_;
        return true;
    }
    if (restartPending_) {
        restartPending_ = false;
        Restart();
    }
    if (awayFor_ == 0) return true;
    if (awayFor_ > 0) --awayFor_;
    return false;
}

std::optional<uint32_t> EmuBoard::Handle(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                                         uint16_t length, std::vector<uint8_t>& data) {
    if (!present() || request != kBoardRequest || (requestType != kVendorOut && requestType != kVendorIn))
        return std::nullopt;
    const bool in = requestType == kVendorIn;
    if (in) data.assign(length, 0);

    if (index <= kFirmwareLast) return HandleFirmware(in, value, index, data);
    if ((index & 0xFF00) == kEepromBase) return HandleEeprom(in, value, static_cast<uint8_t>(index), length, data);

    switch (index) {
    case kSystem:
        if (in && value == kSystemInfoValue && length == systemInfo.size()) {
            std::copy(systemInfo.begin(), systemInfo.end(), data.begin());
            return length;
        }
        if (!in && value == kResetValue && std::equal(data.begin(), data.end(), kResetGuard.begin(), kResetGuard.end())) {
            ++resets;
            return length;
        }
        return std::nullopt;
    case kSpiConfig:
        if (in || value != 0 || length != spiConfig.size()) return std::nullopt;
        for (size_t i = 0; i < spiConfig.size(); ++i) spiConfig[i] = static_cast<int8_t>(data[i]);
        return length;
    case kSpiEnable:
        if (in || length != 0 || value > 1) return std::nullopt;
        spiEnabled = value == 1;
        return 0;
    case kSpiData:
        if (length != 1) return std::nullopt;
        if (in)
            data[0] = spiSlave[value];
        else
            spiSlave[value] = data[0];
        return 1;
    case kLocalReg: {
        if (length != 4) return std::nullopt;
        auto& reg = localRegs[value];
        if (in)
            std::copy(reg.begin(), reg.end(), data.begin());
        else
            std::copy(data.begin(), data.end(), reg.begin());
        return 4;
    }
    case kSwifConfigure:
    case kSwifStart:
    case kSwifStop:
        if (in || length != 0) return std::nullopt;
        if (index == kSwifConfigure) swifConfigured = true;
        if (index == kSwifStart) swifStarted = true;
        if (index == kSwifStop) swifStarted = false;
        return 0;
    case kSwifWrite:
        if (in) return std::nullopt;
        swifWrites.push_back(data);
        return length;
    default:
        return std::nullopt;
    }
}

std::optional<uint32_t> EmuBoard::HandleFirmware(bool in, uint16_t value, uint16_t index, std::vector<uint8_t>& data) {
    if (in) return std::nullopt;
    // Start and finish are one byte at address 0; between them a one-byte
    // write of 0 at address 0 can only be the finish.
    if (index == 0 && value == 0 && data.size() == 1) {
        if (data[0] == 0x01) {
            downloading = true;
            firmware.clear();
            chunkAddresses.clear();
            return 1;
        }
        if (data[0] == 0x00 && downloading) {
            downloading = false;
            lingering_ = lingerEnumerations;
            if (lingering_ > 0)
                restartPending_ = true;
            else
                Restart();
            return 1;
        }
    }
    if (!downloading || data.empty() || data.size() > kChunkMax) return std::nullopt;
    const uint32_t address = (static_cast<uint32_t>(index) << 16) | value;
    if (firmware.size() < address + data.size()) firmware.resize(address + data.size(), 0xFF);
    std::copy(data.begin(), data.end(), firmware.begin() + address);
    chunkAddresses.push_back(address);
    return static_cast<uint32_t>(data.size());
}

std::optional<uint32_t> EmuBoard::HandleEeprom(bool in, uint16_t value, uint8_t code, uint16_t length,
                                               std::vector<uint8_t>& data) {
    auto it = eeproms.find(code);
    if (it == eeproms.end()) return std::nullopt;  // no such device: no acknowledge, a stall
    std::vector<uint8_t>& rom = it->second;
    if (value >= rom.size()) return std::nullopt;
    // The device's address counter stops at its end: a read past it comes
    // back short, a write past it is refused.
    const size_t room = rom.size() - value;
    if (in) {
        const size_t n = std::min<size_t>(length, room);
        std::copy(rom.begin() + value, rom.begin() + value + static_cast<long>(n), data.begin());
        data.resize(n);
        return static_cast<uint32_t>(n);
    }
    if (length > room) return std::nullopt;
    std::copy(data.begin(), data.end(), rom.begin() + value);
    return length;
}

EmuBoard& UsbBus::Attach(std::string path) {
    static long serials = 0;
    boards.push_back(std::make_unique<EmuBoard>());
    if (path.empty()) path = "1-" + std::to_string(ports_.size() + 1);
    ports_[boards.back().get()] = Port{std::move(path), ++serials};
    return *boards.back();
}

const std::string& UsbBus::PathOf(const EmuBoard& board) const {
    static const std::string kNone;
    const auto it = ports_.find(&board);
    return it == ports_.end() ? kNone : it->second.path;
}

std::string UsbBus::AddressOf(const EmuBoard& board) const {
    const auto it = ports_.find(&board);
    if (it == ports_.end()) return std::string();
    const std::string place = it->second.path + "@" + std::to_string(it->second.serial);
    return unchangedPaths ? place : place + "." + ArrivalOf(board);
}

EmuBoard* UsbBus::Find(const std::string& address) {
    for (auto& b : boards)
        if (AddressOf(*b) == address) return b.get();
    return nullptr;
}

std::vector<Transfer> UsbBus::Transfers() const {
    std::vector<Transfer> out;
    for (const Event& e : events)
        if (e.kind == Event::Control) out.push_back(e.transfer);
    return out;
}

int UsbBus::Count(Event::Kind kind) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(), [kind](const Event& e) { return e.kind == kind; }));
}

UsbBus& Bus() {
    static UsbBus bus;
    return bus;
}

EmuConsole& Console() {
    static EmuConsole console;
    return console;
}

}  // namespace emu
