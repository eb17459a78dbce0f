// The USB interface board's firmware as the host sees it through its vendor
// requests (0xA0, wIndex naming the command group): firmware memory and its
// download, the system requests, two EEPROMs, an SPI master with a device
// behind it, board-local registers and the single-wire interface. Pure state,
// no USB: the FunctionFS server (board_gadget.cpp) feeds it the setup packets
// the kernel hands over and moves the data stages.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace gadget {

constexpr uint8_t kBoardRequest = 0xA0;
constexpr size_t kSystemInfoSize = 256;

// A setup packet's fields, host byte order.
struct Setup {
    uint8_t requestType;
    uint8_t request;
    uint16_t value;
    uint16_t index;
    uint16_t length;

    bool in() const { return (requestType & 0x80) != 0; }
};

// What the board does after the status stage of a request.
enum class After {
    kNothing,
    kRestart,  // leaves the bus and comes back: end of a download, a reset
};

// The layout of the system information block, the firmware's own: a test
// reads what the board took in through it.
namespace info {
constexpr size_t kName = 0;            // "TAVIK-GADGET", NUL-padded to 16 bytes
constexpr size_t kImageSize = 16;      // LE32: bytes of the image last downloaded
constexpr size_t kImageCrc = 20;       // LE32: its CRC-32
constexpr size_t kImageChunks = 24;    // LE32: chunk requests of that download
constexpr size_t kRestarts = 28;       // LE32: times the board left and came back
constexpr size_t kSwifBytes = 32;      // LE32: bytes of the last SWIF write
constexpr size_t kSwifCrc = 36;        // LE32: their CRC-32
}  // namespace info

class BoardModel {
public:
    BoardModel();

    // The bytes of a device-to-host request's data stage (at most its
    // wLength), or nothing to stall it.
    std::optional<std::vector<uint8_t>> Read(const Setup& setup) const;

    // Whether a host-to-device request is taken: decided on the setup packet
    // alone: once the data stage is in, the gadget side completes the status
    // stage by itself.
    bool Accepts(const Setup& setup) const;
    // Takes the data stage of an accepted request.
    After Write(const Setup& setup, const std::vector<uint8_t>& data);

    // The board restarts: what lives in RAM is gone, the EEPROMs and the
    // running firmware's image stay.
    void Restart();

private:
    static constexpr size_t kEepromSize = 0x10000;
    std::vector<uint8_t>* Eeprom(uint16_t index);
    const std::vector<uint8_t>* Eeprom(uint16_t index) const;

    After WriteFirmware(const Setup& setup, const std::vector<uint8_t>& data);

    // Firmware memory of the download in progress.
    bool downloading_ = false;
    std::vector<uint8_t> image_;
    uint32_t chunks_ = 0;

    std::array<uint8_t, kSystemInfoSize> info_{};
    std::vector<uint8_t> eeprom14_;
    std::vector<uint8_t> eeprom16_;

    std::array<uint8_t, 6> spiConfig_{};
    bool spiConfigured_ = false;
    bool spiEnabled_ = false;
    std::array<uint8_t, 256> spiDevice_{};

    std::map<uint16_t, std::array<uint8_t, 4>> localRegs_;

    bool swifConfigured_ = false;
    bool swifStarted_ = false;
};

uint32_t Crc32(const uint8_t* data, size_t size);

}  // namespace gadget
