// The USB device library's back end over the emulated bus, with the
// contract of the real ones: boards listed in bus order with their port
// paths, connections that go stale when the board restarts or is pulled out,
// transfers that stall on a stale connection.
#include <string>
#include <vector>

#include "board/usb/usb_backend.h"
#include "emu/board/emu_board.h"
#include "emu/clock.h"

namespace {

void Record(emu::Event::Kind kind, int result, std::string path = {}, emu::Transfer transfer = {}) {
    emu::Bus().events.push_back(emu::Event{kind, emu::Clock().sleptMs, result, std::move(transfer), std::move(path)});
}

// Whether the board's GUID text names `g` (text that is no GUID names none).
bool Declares(const std::string& text, const usb::GuidFields& g) {
    usb::GuidFields f;
    return usb::ParseGuidText(text.c_str(), &f) && usb::SameGuid(f, g);
}

}  // namespace

namespace usb {

// Names its board by address, never by pointer: a test may replace the bus
// and its boards while the library's objects (which live as long as the
// process) still hold connections.
struct Connection {
    std::string path;
    std::string address;
    std::string arrival;

    // The board while this appearance of it is on the bus, else null.
    emu::EmuBoard* Live() const {
        emu::EmuBoard* board = emu::Bus().Find(address);
        return board && board->present() && emu::Bus().ArrivalOf(*board) == arrival ? board : nullptr;
    }
};

namespace backend {

// Repeat-safe, as the real ones: only the first call starts anything.
bool Start() {
    if (!emu::Bus().started) Record(emu::Event::Start, 1);
    emu::Bus().started = true;
    return true;
}

uint16_t MaxControlLength() { return emu::Bus().maxControlLength; }

std::vector<Candidate> List(const InterfaceGuid& guid, const std::vector<Candidate>&) {
    emu::UsbBus& bus = emu::Bus();
    ++bus.enumerations;
    emu::Clock().ticks += bus.listingMs;
    std::vector<Candidate> found;
    for (auto& board : bus.boards) {
        if (!board->Enumerated() || !Declares(board->guid, guid.fields)) continue;
        Candidate c;
        c.key = bus.PathOf(*board);
        c.address = bus.AddressOf(*board);
        if (bus.arrivals) c.arrival = bus.ArrivalOf(*board);
        found.push_back(c);
    }
    Record(emu::Event::List, static_cast<int>(found.size()));
    return found;
}

Connection* Open(const Candidate& candidate) {
    const emu::EmuBoard* board = emu::Bus().Find(candidate.address);
    Connection* connection = board && board->present() ? new Connection{emu::Bus().PathOf(*board), candidate.address,
                                                                        emu::Bus().ArrivalOf(*board)}
                                                         : nullptr;
    Record(emu::Event::Open, connection != nullptr, candidate.key);
    return connection;
}

void Close(Connection* connection) {
    if (connection == nullptr) return;
    Record(emu::Event::Close, 1, connection->path);
    delete connection;
}

bool Alive(Connection* connection) { return emu::Bus().unchangedPaths || connection->Live() != nullptr; }

TransferResult Control(Connection* connection, uint8_t setupType, uint8_t request, uint16_t value, uint16_t index,
                       uint16_t length, uint8_t* data) {
    emu::Transfer t;
    t.requestType = setupType;
    t.request = request;
    t.value = value;
    t.index = index;
    t.length = length;

    // A stale connection reaches no board, so no board counts the transfer;
    // the stack answers that the device left. Nor does a data stage longer
    // than the stack carries.
    emu::EmuBoard* board = length <= emu::Bus().maxControlLength ? connection->Live() : nullptr;
    const bool fail = board && board->faults.Next();
    std::vector<uint8_t> bytes;
    if (!t.deviceToHost() && length) bytes.assign(data, data + length);
    std::optional<uint32_t> moved;
    if (board && !fail) moved = board->Handle(setupType, request, value, index, length, bytes);
    TransferResult result;
    if (moved) {
        if (t.deviceToHost()) std::copy(bytes.begin(), bytes.begin() + *moved, data);
        result = TransferResult{true, *moved};
    }
    result.gone = connection->Live() == nullptr;
    t.ok = moved && *moved == length;
    t.data = std::move(bytes);
    Record(emu::Event::Control, t.ok, connection->path, std::move(t));
    return result;
}

}  // namespace backend
}  // namespace usb
