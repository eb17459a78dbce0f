// The USB device library's core: what every operating system shares, over
// the back end of the one it is built for (usb_backend.h).
#include "board/usb/winusb_lib.h"

#include <algorithm>
#include <utility>

#include "board/usb/guid_text.h"
#include "board/usb/usb_backend.h"

struct USB_Device::Impl {
    // The board the object belongs to: the registered GUID's fields and the
    // board's key. Set once, when the board is first found.
    usb::GuidFields guid{};
    usb::Candidate board;  // address and interface as the latest enumeration found them
    usb::Connection* connection = nullptr;
    // The board has left since it was last found: missing from a listing,
    // or the stack said so. Its next appearance is a return.
    bool away = false;
    uint32_t appearance = 0;  // returns counted
    uint64_t appearedAt = 0;  // the listing that found the board first, or back after it left

    void Close() {
        usb::backend::Close(connection);
        connection = nullptr;
    }
    void Left() {
        Close();
        away = true;
    }
};

namespace {

// Shared by every library object of the process: one start of the USB
// stack (a host that calls InitTavik again and again must not pile up what
// the stack hands out), and one device object per board, so no two objects
// ever hold the same board.
struct Core {
    uint64_t listings = 0;  // enumerations so far, of every library object
    std::vector<std::unique_ptr<USB_Device>> devices;  // in the order their boards were first found
    // Every library object alive. One that a host stops naming (InitTavik
    // makes a new one each call and keeps the old) is still the library's.
    std::vector<const WinUSB_Lib*> libraries;
};

// Never destroyed: device objects live until the process ends (a host may
// use one at any time, even from its own static destructors), and nothing is
// closed at unload, where Windows holds the loader lock.
Core& TheCore() {
    static Core* const core = new Core;
    return *core;
}

}  // namespace

USB_Device::USB_Device(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

USB_Device::~USB_Device() { impl_->Close(); }

bool USB_Device::Init_Device() {
    if (impl_->connection) return true;
    impl_->connection = usb::backend::Open(impl_->board);
    return impl_->connection != nullptr;
}

bool USB_Device::Free_Device() {
    impl_->Close();
    return true;
}

bool USB_Device::Is_Connected() const { return impl_->connection != nullptr; }

uint32_t USB_Device::Appearance() const { return impl_->appearance; }

uint32_t USB_Device::Max_Transfer_Length() { return usb::backend::MaxControlLength(); }

bool USB_Device::Control_Transfer(CTL_DIR_TYPE direction, CTL_REQ_TYPE requestType, CTL_TARGET_TYPE target,
                                  uint8_t request, uint16_t value, uint16_t index, uint16_t length, void* buffer,
                                  uint32_t bufferLength, uint32_t* transferred) {
    if (transferred) *transferred = 0;
    if (impl_->connection == nullptr || !TransferFitsBuffer(length, buffer, bufferLength) ||
        length > Max_Transfer_Length())
        return false;
    const usb::TransferResult r = usb::backend::Control(impl_->connection, SetupRequestType(direction, requestType, target),
                                                        request, value, index, length, static_cast<uint8_t*>(buffer));
    if (r.gone) impl_->Left();  // the next enumeration connects the board again, wherever it is
    const uint32_t moved = std::min<uint32_t>(r.moved, length);
    if (transferred) *transferred = moved;
    return r.completed && moved == length;
}

struct WinUSB_Lib::Impl {
    bool haveGuid = false;
    usb::InterfaceGuid guid;
    std::vector<USB_Device*> found;  // the latest enumeration's connected objects, by position

    bool Mine(const USB_Device& d) const { return usb::SameGuid(d.impl_->guid, guid.fields); }
    // The object of the board at `key`, made the first time the board is seen.
    USB_Device* ObjectOf(Core& core, const std::string& key) {
        for (const auto& d : core.devices)
            if (Mine(*d) && d->impl_->board.key == key) return d.get();
        auto impl = std::make_unique<USB_Device::Impl>();
        impl->guid = guid.fields;
        impl->board.key = key;
        core.devices.push_back(std::make_unique<USB_Device>(std::move(impl)));
        return core.devices.back().get();
    }
};

WinUSB_Lib::WinUSB_Lib() : impl_(new Impl) { TheCore().libraries.push_back(this); }

// The device objects are the process's, not this object's: they stay.
WinUSB_Lib::~WinUSB_Lib() {
    auto& libraries = TheCore().libraries;
    libraries.erase(std::remove(libraries.begin(), libraries.end(), this), libraries.end());
}

bool WinUSB_Lib::Open() { return usb::backend::Start(); }

bool WinUSB_Lib::Register_GUID(const char* guid) {
    usb::GuidFields fields;
    if (!usb::ParseGuidText(guid, &fields)) return false;
    impl_->guid = usb::InterfaceGuid{fields, guid};
    impl_->haveGuid = true;
    return true;
}

int WinUSB_Lib::Enumerate_Devices() {
    Impl& lib = *impl_;
    Core& core = TheCore();
    lib.found.clear();
    if (!lib.haveGuid || !Open()) return 0;
    ++core.listings;

    std::vector<usb::Candidate> held;
    for (const auto& d : core.devices) {
        if (!lib.Mine(*d) || !d->impl_->connection) continue;
        // A board that left and came back at the same address is listed as
        // if it had never left: only its connection knows.
        if (!usb::backend::Alive(d->impl_->connection))
            d->impl_->Left();
        else
            held.push_back(d->impl_->board);
    }
    const std::vector<usb::Candidate> candidates = usb::backend::List(lib.guid, held);

    std::vector<USB_Device*> listed;
    for (const usb::Candidate& c : candidates) {
        if (c.key.empty()) continue;
        USB_Device* device = lib.ObjectOf(core, c.key);
        if (std::find(listed.begin(), listed.end(), device) != listed.end()) continue;  // one board listed twice
        listed.push_back(device);
        USB_Device::Impl& d = *device->impl_;
        const bool firstSeen = d.board.address.empty();
        const bool returned = !firstSeen && (d.away || d.board.address != c.address || d.board.arrival != c.arrival);
        if (returned) {
            d.Close();  // a connection to an earlier appearance of the board is dead
            ++d.appearance;
        }
        if (firstSeen || returned) d.appearedAt = core.listings;
        d.away = false;
        d.board = c;
        if (device->Init_Device()) lib.found.push_back(device);
    }
    for (const auto& d : core.devices)
        if (lib.Mine(*d) && std::find(listed.begin(), listed.end(), d.get()) == listed.end())
            d->impl_->Left();  // its board is gone
    return Device_Count();
}

uint64_t WinUSB_Lib::Listings() { return TheCore().listings; }

bool WinUSB_Lib::Follow_Only_Board(USB_Device* device, uint64_t sinceListing) {
    if (!Owns_Device(device) || device->Is_Connected() || !impl_->Mine(*device)) return false;
    std::vector<USB_Device*>& found = impl_->found;
    const auto isNew = [sinceListing](const USB_Device* d) { return d->impl_->appearedAt > sinceListing; };
    const auto other = std::find_if(found.begin(), found.end(), isNew);
    if (other == found.end() || std::count_if(found.begin(), found.end(), isNew) != 1) return false;
    // The host's object takes over the board where it is now; the other
    // object keeps the old place, should a board turn up there.
    const uint32_t returns = device->impl_->appearance;
    std::swap(device->impl_, (*other)->impl_);
    device->impl_->appearance = returns + 1;
    *other = device;
    return true;
}

int WinUSB_Lib::Device_Count() const { return static_cast<int>(impl_->found.size()); }

USB_Device* WinUSB_Lib::Device(int position) {
    if (position < 0 || position >= Device_Count()) return nullptr;
    return impl_->found[static_cast<size_t>(position)];
}

bool WinUSB_Lib::Owns_Device(const void* device) {
    if (device == nullptr) return false;
    const auto& devices = TheCore().devices;
    return std::any_of(devices.begin(), devices.end(), [device](const auto& d) { return d.get() == device; });
}
