// The emulated USB interface board and the bus the emulated USB device
// library finds it on.
//
// The board answers the vendor requests of its firmware: firmware memory at
// 24-bit addresses (wIndex bits 23 to 16, wValue bits 15 to 0) between the
// start and finish requests, system information and the guarded reset,
// EEPROMs by device code, the SPI master with a register-file slave,
// board-local registers and the SWIF commands. Anything else stalls.
//
// After the finish request the board restarts: it drops off the bus, every
// connection to it goes stale, and it is back after a chosen number of
// enumerations. Every library call and every transfer is logged, and the
// k-th transfer can be made to fail.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emu/fault.h"

namespace emu {

// The interface GUID the board's firmware declares.
constexpr char kBoardGuid[] = "{A0C18B8B-194E-4DDB-B688-DF8BB90414F0}";
// The word the firmware wants in the data stage of a reset request.
constexpr std::array<uint8_t, 4> kResetGuard = {'B', 'R', 'S', 'T'};
constexpr uint8_t kBoardRequest = 0xA0;

// One control transfer as the board saw it.
struct Transfer {
    uint8_t requestType = 0;  // bmRequestType
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    uint16_t length = 0;
    uint32_t bufferLength = 0;
    bool bufferNull = false;
    bool transferredNull = false;
    uint32_t transferredOnEntry = 0;  // what *transferred held when the call came in
    std::vector<uint8_t> data;        // bytes sent (host to device) or returned (device to host)
    bool ok = false;

    bool deviceToHost() const { return (requestType & 0x80) != 0; }
};

struct Event {
    enum Kind { Open, RegisterGuid, Enumerate, InitDevice, FreeDevice, Control };
    Kind kind;
    uint64_t sleptMs;  // the virtual clock's total sleep when it happened
    int result;        // the call's result (count for Enumerate, 0/1 otherwise)
    Transfer transfer; // for Control
};

class EmuBoard {
public:
    EmuBoard();

    // Wiring and state a test sets up or inspects.
    std::string guid = kBoardGuid;
    std::array<uint8_t, 256> systemInfo{};
    std::map<uint8_t, std::vector<uint8_t>> eeproms;  // by device code
    std::array<int8_t, 6> spiConfig{};
    bool spiEnabled = false;
    std::map<uint16_t, uint8_t> spiSlave;               // by wValue
    std::map<uint16_t, std::array<uint8_t, 4>> localRegs;
    bool swifConfigured = false;
    bool swifStarted = false;
    std::vector<std::vector<uint8_t>> swifWrites;
    int resets = 0;

    // Firmware download.
    bool downloading = false;
    std::vector<uint8_t> firmware;        // what the chunks wrote, by address
    std::vector<uint32_t> chunkAddresses;
    int restarts = 0;
    // Enumerations the board stays away after a restart; negative: forever.
    int absentEnumerations = 2;

    FaultCounter faults;  // over transfers

    bool present() const { return awayFor_ == 0; }
    // Connections made before the latest restart are stale.
    int generation() const { return restarts; }
    // Called once per enumeration of the bus: true when this enumeration
    // finds the board; an absent board counts the enumeration down.
    bool Enumerated();

    // Handles one setup with its data stage; the bytes moved or nothing for
    // a stall. `data` holds the bytes sent, and receives the bytes returned.
    std::optional<uint32_t> Handle(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index,
                                   uint16_t length, std::vector<uint8_t>& data);

private:
    std::optional<uint32_t> HandleFirmware(bool in, uint16_t value, uint16_t index, std::vector<uint8_t>& data);
    std::optional<uint32_t> HandleEeprom(bool in, uint16_t value, uint8_t code, uint16_t length,
                                         std::vector<uint8_t>& data);
    int awayFor_ = 0;  // enumerations left before the board is back; negative: never
};

// The bus and its record of everything the USB library did on it.
struct UsbBus {
    std::vector<std::unique_ptr<EmuBoard>> boards;
    std::vector<Event> events;
    int enumerations = 0;

    EmuBoard& Attach() {
        boards.push_back(std::make_unique<EmuBoard>());
        return *boards.back();
    }
    std::vector<Transfer> Transfers() const;
    int Count(Event::Kind kind) const;
};

// The one bus of the test process.
UsbBus& Bus();

// The keyboard the emulated console reads: ESC counts as pressed from the
// given poll on (1-based); 0 never.
struct EmuConsole {
    bool terminal = true;
    int escapeAtPoll = 0;
    int polls = 0;
};
EmuConsole& Console();

}  // namespace emu
