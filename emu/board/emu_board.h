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
// enumerations. A board can also be pulled out and plugged in again. Each
// board sits at a port path of its own on the bus, which a test can set.
// Every call of the USB device library's back end and every transfer is
// logged, and the k-th transfer can be made to fail.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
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
    std::vector<uint8_t> data;  // bytes sent (host to device) or returned (device to host)
    bool ok = false;

    bool deviceToHost() const { return (requestType & 0x80) != 0; }
};

// One call of the back end.
struct Event {
    enum Kind { Start, List, Open, Close, Control };
    Kind kind;
    uint64_t sleptMs;  // the virtual clock's total sleep when it happened
    int result;        // the call's result (boards listed for List, 0/1 otherwise)
    Transfer transfer; // for Control
    std::string path;  // the board's, for Open, Close and Control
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
    // Enumerations that still find the board (the old appearance) after the
    // finish request, before it drops off to restart.
    int lingerEnumerations = 0;
    // Run when the board drops off to restart: where a test moves it to
    // another place on the bus.
    std::function<void()> onRestart;

    FaultCounter faults;  // over transfers

    bool present() const { return plugged_ && awayFor_ == 0; }
    // Connections made before the latest restart or plug-in are stale.
    int generation() const { return restarts + plugIns_; }
    // Pulled off the bus: not found, every transfer stalls. Plugged in
    // again, it is found at once, as a new appearance.
    void Unplug() { plugged_ = false; }
    void PlugIn() {
        plugged_ = true;
        ++plugIns_;
    }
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
    void Restart();
    int awayFor_ = 0;  // enumerations left before the board is back; negative: never
    int lingering_ = 0;
    bool restartPending_ = false;
    bool plugged_ = true;
    int plugIns_ = 0;
};

// The bus and its record of everything the USB library's back end did on
// it. The boards are listed in the order of `boards`, which a test may
// rearrange (as a bus lists its devices in another order after one of them
// restarted).
struct UsbBus {
    std::vector<std::unique_ptr<EmuBoard>> boards;
    std::vector<Event> events;
    int enumerations = 0;
    bool started = false;  // the back end's Start has run on this bus

    // The stack's kind. As libusb names a board (false), each appearance has
    // an address of its own and a dead connection is known as such when
    // asked. As WinUSB names it (true), the address (the interface path)
    // stays the same when the board re-enumerates, only the device node's
    // arrival tells the appearances apart, and nothing but a transfer
    // (failing as for a removed device) finds a connection dead.
    bool unchangedPaths = false;
    // Whether the listing tells each arrival of the device node (WinUSB's
    // last arrival date; not every system has it).
    bool arrivals = true;
    // The longest data stage the stack carries (usbfs: 4096).
    uint16_t maxControlLength = 0xFFFF;
    // Time one listing of the bus takes (a slow device on it), in ms of the
    // virtual clock's ticks.
    uint32_t listingMs = 0;

    // A new board at `path`, or at a port of its own ("1-1", "1-2", ...).
    EmuBoard& Attach(std::string path = std::string());
    // Where a board is plugged in; it stays with the board object whatever
    // is assigned to it.
    const std::string& PathOf(const EmuBoard& board) const;
    // Where Open finds a board: unique in the process (also across buses
    // made one after the other), and, unless the paths stay unchanged, new
    // after each restart or plug-in.
    std::string AddressOf(const EmuBoard& board) const;
    // This appearance of the board: new after each restart or plug-in.
    std::string ArrivalOf(const EmuBoard& board) const { return std::to_string(board.generation()); }
    // The board on this bus with that address, or null.
    EmuBoard* Find(const std::string& address);
    // Plugs the board in somewhere else (another port or bus).
    void MoveTo(const EmuBoard& board, std::string path) { ports_[&board].path = std::move(path); }

    std::vector<Transfer> Transfers() const;
    int Count(Event::Kind kind) const;

private:
    struct Port {
        std::string path;
        long serial = 0;
    };
    std::map<const EmuBoard*, Port> ports_;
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
