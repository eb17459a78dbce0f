#include "tests/gadget/board_model.h"

#include <cstring>

namespace gadget {
namespace {

// wIndex of each command group.
constexpr uint16_t kFirmwareIndexLast = 0x00FF;  // address bits 23 to 16
constexpr uint16_t kSystemIndex = 0x0100;
constexpr uint16_t kEepromIndexBase = 0x0200;
constexpr uint16_t kSpiConfigIndex = 0x0300;
constexpr uint16_t kSpiEnableIndex = 0x0301;
constexpr uint16_t kSpiDataIndex = 0x0302;
constexpr uint16_t kLocalRegIndex = 0x0400;
constexpr uint16_t kSwifConfigureIndex = 0x1000;
constexpr uint16_t kSwifStartIndex = 0x1001;
constexpr uint16_t kSwifStopIndex = 0x1002;
constexpr uint16_t kSwifWriteIndex = 0x1003;

constexpr uint16_t kSystemInfoValue = 0x0000;
constexpr uint16_t kResetValue = 0x0101;
constexpr uint8_t kResetGuard[4] = {'B', 'R', 'S', 'T'};

// The download's start and finish: one byte at address 0, 0x01 holding the
// processor while the image goes in, 0x00 letting it run. (An image of one
// byte can't be told from them; no real image is that short.)
constexpr uint8_t kHoldCpu = 0x01;
constexpr uint8_t kRunCpu = 0x00;
constexpr uint16_t kMaxChunk = 1024;
// Address bits 23 to 16 in wIndex: 16 MiB of firmware memory.
constexpr size_t kFirmwareMemory = 0x1000000;

// The two EEPROMs answer at these device codes; nothing else is on the bus.
constexpr uint8_t kEepromA = 0x14;
constexpr uint8_t kEepromB = 0x16;
constexpr uint8_t kErased = 0xFF;

constexpr uint16_t kSpiConfigSize = 6;
constexpr uint16_t kLocalRegSize = 4;
constexpr uint16_t kSwifMax = 0xFFFF;

constexpr char kBoardName[] = "TAVIK-GADGET";

void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetLe32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool IsFirmwareControl(const Setup& s) { return s.index == 0 && s.value == 0 && s.length == 1; }

// An SPI address travels sign-extended; a high byte that is not the low
// byte's sign is no address this master takes.
bool IsSignExtended(uint16_t value) {
    const uint8_t high = static_cast<uint8_t>(value >> 8);
    return high == ((value & 0x80) ? 0xFF : 0x00);
}

}  // namespace

uint32_t Crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

BoardModel::BoardModel() : eeprom14_(kEepromSize, kErased), eeprom16_(kEepromSize, kErased) {
    std::memcpy(info_.data() + info::kName, kBoardName, sizeof kBoardName);
}

std::vector<uint8_t>* BoardModel::Eeprom(uint16_t index) {
    return const_cast<std::vector<uint8_t>*>(static_cast<const BoardModel*>(this)->Eeprom(index));
}

const std::vector<uint8_t>* BoardModel::Eeprom(uint16_t index) const {
    if ((index & 0xFF00) != kEepromIndexBase) return nullptr;
    if ((index & 0xFF) == kEepromA) return &eeprom14_;
    if ((index & 0xFF) == kEepromB) return &eeprom16_;
    return nullptr;
}

std::optional<std::vector<uint8_t>> BoardModel::Read(const Setup& s) const {
    if (s.index == kSystemIndex && s.value == kSystemInfoValue) {
        const size_t n = s.length < kSystemInfoSize ? s.length : kSystemInfoSize;
        return std::vector<uint8_t>(info_.begin(), info_.begin() + n);
    }
    if (const std::vector<uint8_t>* rom = Eeprom(s.index)) {
        // The address counter wraps at the end of the part, as a serial
        // EEPROM's does.
        std::vector<uint8_t> out(s.length);
        for (size_t i = 0; i < out.size(); ++i) out[i] = (*rom)[(s.value + i) % kEepromSize];
        return out;
    }
    if (s.index == kSpiDataIndex && s.length == 1 && spiEnabled_ && IsSignExtended(s.value))
        return std::vector<uint8_t>{spiDevice_[s.value & 0xFF]};
    if (s.index == kLocalRegIndex && s.length == kLocalRegSize) {
        const auto it = localRegs_.find(s.value);
        if (it == localRegs_.end()) return std::vector<uint8_t>(kLocalRegSize, 0);
        return std::vector<uint8_t>(it->second.begin(), it->second.end());
    }
    return std::nullopt;
}

bool BoardModel::Accepts(const Setup& s) const {
    if (s.index <= kFirmwareIndexLast)
        return IsFirmwareControl(s) || (downloading_ && s.length >= 1 && s.length <= kMaxChunk);
    if (s.index == kSystemIndex) return s.value == kResetValue && s.length == sizeof kResetGuard;
    if (Eeprom(s.index)) return true;
    if (s.index == kSpiConfigIndex) return s.value == 0 && s.length == kSpiConfigSize;
    if (s.index == kSpiEnableIndex) return s.value <= 1 && s.length == 0 && spiConfigured_;
    if (s.index == kSpiDataIndex) return s.length == 1 && spiEnabled_ && IsSignExtended(s.value);
    if (s.index == kLocalRegIndex) return s.length == kLocalRegSize;
    if (s.index == kSwifConfigureIndex || s.index == kSwifStopIndex) return s.value == 0 && s.length == 0;
    if (s.index == kSwifStartIndex) return s.value == 0 && s.length == 0 && swifConfigured_;
    if (s.index == kSwifWriteIndex) return s.value == 0 && s.length <= kSwifMax && swifStarted_;
    return false;
}

After BoardModel::Write(const Setup& s, const std::vector<uint8_t>& data) {
    if (s.index <= kFirmwareIndexLast) return WriteFirmware(s, data);
    if (s.index == kSystemIndex) {
        // A reset without the guard word is a stray write: ignored.
        if (data.size() == sizeof kResetGuard && std::memcmp(data.data(), kResetGuard, sizeof kResetGuard) == 0)
            return After::kRestart;
        return After::kNothing;
    }
    if (std::vector<uint8_t>* rom = Eeprom(s.index)) {
        for (size_t i = 0; i < data.size(); ++i) (*rom)[(s.value + i) % kEepromSize] = data[i];
    } else if (s.index == kSpiConfigIndex) {
        std::memcpy(spiConfig_.data(), data.data(), spiConfig_.size());
        spiConfigured_ = true;
    } else if (s.index == kSpiEnableIndex) {
        spiEnabled_ = s.value == 1;
    } else if (s.index == kSpiDataIndex) {
        spiDevice_[s.value & 0xFF] = data[0];
    } else if (s.index == kLocalRegIndex) {
        std::array<uint8_t, 4>& reg = localRegs_[s.value];
        std::memcpy(reg.data(), data.data(), reg.size());
    } else if (s.index == kSwifConfigureIndex) {
        swifConfigured_ = true;
    } else if (s.index == kSwifStartIndex) {
        swifStarted_ = true;
    } else if (s.index == kSwifStopIndex) {
        swifStarted_ = false;
    } else if (s.index == kSwifWriteIndex) {
        PutLe32(info_.data() + info::kSwifBytes, static_cast<uint32_t>(data.size()));
        PutLe32(info_.data() + info::kSwifCrc, Crc32(data.data(), data.size()));
    }
    return After::kNothing;
}

After BoardModel::WriteFirmware(const Setup& s, const std::vector<uint8_t>& data) {
    if (IsFirmwareControl(s) && data[0] == kHoldCpu) {
        downloading_ = true;
        image_.clear();
        chunks_ = 0;
        return After::kNothing;
    }
    if (IsFirmwareControl(s) && data[0] == kRunCpu) {
        if (!downloading_) return After::kNothing;
        downloading_ = false;
        PutLe32(info_.data() + info::kImageSize, static_cast<uint32_t>(image_.size()));
        PutLe32(info_.data() + info::kImageCrc, Crc32(image_.data(), image_.size()));
        PutLe32(info_.data() + info::kImageChunks, chunks_);
        return After::kRestart;
    }
    const size_t address = static_cast<size_t>(s.index) << 16 | s.value;
    if (address + data.size() > kFirmwareMemory) return After::kNothing;
    if (image_.size() < address + data.size()) image_.resize(address + data.size(), 0);
    std::memcpy(image_.data() + address, data.data(), data.size());
    ++chunks_;
    return After::kNothing;
}

void BoardModel::Restart() {
    downloading_ = false;
    image_.clear();
    spiConfigured_ = spiEnabled_ = false;
    spiConfig_.fill(0);
    localRegs_.clear();
    swifConfigured_ = swifStarted_ = false;
    PutLe32(info_.data() + info::kRestarts, GetLe32(info_.data() + info::kRestarts) + 1);
}

}  // namespace gadget
