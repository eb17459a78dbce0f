// The USB device library over the emulated bus, with the contract of the
// real one: device objects at fixed positions that enumeration rebinds and
// connects, transfers that fail when unconnected, stale or short.
#include <cctype>
#include <string>
#include <vector>

#include "emu/board/emu_board.h"
#include "emu/clock.h"
#include "platform/console.h"
#include "platform/winusb_lib.h"

namespace {

bool SameGuid(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

void Record(emu::Event::Kind kind, int result, emu::Transfer transfer = {}) {
    emu::Bus().events.push_back(emu::Event{kind, emu::Clock().sleptMs, result, std::move(transfer)});
}

}  // namespace

struct USB_Device::Impl {
    emu::EmuBoard* board = nullptr;
    bool connected = false;
    int generation = 0;  // the board's restart count when connected

    bool Live() const { return connected && board && board->present() && board->generation() == generation; }
};

USB_Device::USB_Device(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
USB_Device::~USB_Device() = default;

bool USB_Device::Init_Device() {
    bool ok = false;
    if (impl_->board && impl_->board->present()) {
        impl_->connected = true;
        impl_->generation = impl_->board->generation();
        ok = true;
    }
    Record(emu::Event::InitDevice, ok);
    return ok;
}

bool USB_Device::Free_Device() {
    impl_->connected = false;
    Record(emu::Event::FreeDevice, 1);
    return true;
}

bool USB_Device::Control_Transfer(CTL_DIR_TYPE direction, CTL_REQ_TYPE requestType, CTL_TARGET_TYPE target,
                                  uint8_t request, uint16_t value, uint16_t index, uint16_t length, void* buffer,
                                  uint32_t bufferLength, uint32_t* transferred) {
    emu::Transfer t;
    t.requestType = static_cast<uint8_t>(((direction & 1) << 7) | ((requestType & 3) << 5) | (target & 0x1F));
    t.request = request;
    t.value = value;
    t.index = index;
    t.length = length;
    t.bufferLength = bufferLength;
    t.bufferNull = buffer == nullptr;
    t.transferredNull = transferred == nullptr;
    t.transferredOnEntry = transferred ? *transferred : 0;
    if (transferred) *transferred = 0;

    auto* bytes = static_cast<uint8_t*>(buffer);
    const bool usable = impl_->Live() && bufferLength >= length && (buffer != nullptr || length == 0);
    const bool fail = impl_->board && impl_->board->faults.Next();
    std::vector<uint8_t> data;
    if (!t.deviceToHost() && usable) data.assign(bytes, bytes + length);
    std::optional<uint32_t> moved;
    if (usable && !fail) moved = impl_->board->Handle(t.requestType, request, value, index, length, data);
    if (moved) {
        if (t.deviceToHost()) std::copy(data.begin(), data.begin() + *moved, bytes);
        if (transferred) *transferred = *moved;
    }
    t.ok = moved && *moved == length;
    t.data = std::move(data);
    const bool ok = t.ok;
    Record(emu::Event::Control, ok, std::move(t));
    return ok;
}

struct WinUSB_Lib::Impl {
    bool open = false;
    std::string guid;
    std::vector<std::unique_ptr<USB_Device>> devices;
    int count = 0;
};

WinUSB_Lib::WinUSB_Lib() : impl_(new Impl) {}
WinUSB_Lib::~WinUSB_Lib() = default;

bool WinUSB_Lib::Open() {
    impl_->open = true;
    Record(emu::Event::Open, 1);
    return true;
}

bool WinUSB_Lib::Register_GUID(const char* guid) {
    const bool ok = guid != nullptr && std::string(guid).size() == 38 && guid[0] == '{';
    if (ok) impl_->guid = guid;
    Record(emu::Event::RegisterGuid, ok);
    return ok;
}

int WinUSB_Lib::Enumerate_Devices() {
    emu::UsbBus& bus = emu::Bus();
    ++bus.enumerations;
    int found = 0;
    for (auto& board : bus.boards) {
        if (!board->Enumerated() || impl_->guid.empty() || !SameGuid(board->guid, impl_->guid)) continue;
        if (found == static_cast<int>(impl_->devices.size()))
            impl_->devices.push_back(std::make_unique<USB_Device>(std::make_unique<USB_Device::Impl>()));
        USB_Device::Impl& d = *impl_->devices[static_cast<size_t>(found)]->impl_;
        if (d.board != board.get() || !d.Live()) {
            d.board = board.get();
            d.connected = true;
            d.generation = board->generation();
        }
        ++found;
    }
    for (size_t i = static_cast<size_t>(found); i < impl_->devices.size(); ++i)
        impl_->devices[i]->impl_->connected = false;
    impl_->count = found;
    Record(emu::Event::Enumerate, found);
    return found;
}

int WinUSB_Lib::Device_Count() const { return impl_->count; }

USB_Device* WinUSB_Lib::Device(int position) {
    if (position < 0 || position >= impl_->count) return nullptr;
    return impl_->devices[static_cast<size_t>(position)].get();
}

namespace platform {

bool ConsoleEscapePressed() {
    emu::EmuConsole& c = emu::Console();
    if (!c.terminal) return false;
    ++c.polls;
    return c.escapeAtPoll != 0 && c.polls >= c.escapeAtPoll;
}

}  // namespace platform
