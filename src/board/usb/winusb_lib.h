// The USB device library: one library object that finds the boards of one
// device interface, and a device object per board that sends control
// transfers.
//
// A device object belongs to one board for life: to where the board is
// plugged in (see usb_backend.h), not to its position in a listing. Every
// library object of the process shares one table of device objects, so a
// board has exactly one object, which alone opens and claims it. An
// enumeration connects the objects of the boards it finds and disconnects
// those whose board is gone; a disconnected object fails its transfers until
// its own board is found again. A board has left when a listing misses it,
// when it is found at a new address or with a new arrival, or when the stack
// answers a transfer or a check of its connection that it left; the dead
// connection is then closed and the next enumeration opens the board again. Objects are never destroyed before the
// process ends, so a pointer handed out stays valid (and is the way a caller
// reaches a board again after it restarted).
//
// No call throws. Calls on the library objects and their devices are made
// from one thread at a time (the board library's lock sees to it).
#pragma once

#include <cstdint>
#include <memory>

// bmRequestType bit 7.
enum CTL_DIR_TYPE {
    CTL_DIR_HOST_TO_DEVICE = 0,
    CTL_DIR_DEVICE_TO_HOST = 1,
};

// bmRequestType bits 6 to 5.
enum CTL_REQ_TYPE {
    CTL_REQ_STANDARD = 0,
    CTL_REQ_CLASS = 1,
    CTL_REQ_VENDOR = 2,
};

// bmRequestType bits 4 to 0.
enum CTL_TARGET_TYPE {
    CTL_TARGET_DEVICE = 0,
    CTL_TARGET_INTERFACE = 1,
    CTL_TARGET_ENDPOINT = 2,
    CTL_TARGET_OTHER = 3,
};

// The setup packet's bmRequestType for the three fields.
constexpr uint8_t SetupRequestType(CTL_DIR_TYPE direction, CTL_REQ_TYPE requestType, CTL_TARGET_TYPE target) {
    return static_cast<uint8_t>(((direction & 1) << 7) | ((requestType & 3) << 5) | (target & 0x1F));
}
static_assert(SetupRequestType(CTL_DIR_DEVICE_TO_HOST, CTL_REQ_VENDOR, CTL_TARGET_DEVICE) == 0xC0);
static_assert(SetupRequestType(CTL_DIR_HOST_TO_DEVICE, CTL_REQ_VENDOR, CTL_TARGET_DEVICE) == 0x40);

// False for the arguments a transfer is refused for before it starts: a
// buffer shorter than the data stage, or none where there is one.
constexpr bool TransferFitsBuffer(uint16_t length, const void* buffer, uint32_t bufferLength) {
    return bufferLength >= length && (buffer != nullptr || length == 0);
}

class USB_Device {
public:
    ~USB_Device();
    USB_Device(const USB_Device&) = delete;
    USB_Device& operator=(const USB_Device&) = delete;

    // Connects the object to its board where the latest enumeration found it
    // (open, claim the interface). True when connected, also when it already
    // was; false when the board is gone or can't be opened or claimed.
    bool Init_Device();

    // Drops the connection (release the interface, close). The object stays
    // its board's, so Init_Device or an enumeration connects it again. True;
    // idempotent.
    bool Free_Device();

    // True while the object holds a connection to its board.
    bool Is_Connected() const;

    // Changes each time an enumeration finds the object's board back after
    // it had left, and when the object takes over a board (Follow_Only_Board).
    uint32_t Appearance() const;

    // The longest data stage this system's USB stack carries in one
    // transfer; Control_Transfer refuses a longer one without sending it.
    static uint32_t Max_Transfer_Length();

    // One control transfer with the setup fields given. `buffer` holds
    // `bufferLength` bytes owned by the caller for the call: the bytes to send
    // (host to device) or the place for the bytes received (device to host).
    // `buffer` may be null only when bufferLength is 0; `transferred` may be
    // null. A buffer shorter than `length` fails without a transfer.
    // `*transferred` is set to the bytes moved in the data stage (0 when
    // nothing was). True only when the transfer completed with all `length`
    // bytes; a short, stalled, timed-out or unconnected transfer is false.
    // After a short device-to-host transfer the buffer holds the
    // `*transferred` bytes received and is otherwise unchanged; after one
    // that failed (`*transferred` 0) it may hold part of a data stage that
    // was under way, as the USB stack left it. Unconnected, or refused for
    // its arguments, the transfer leaves the buffer untouched. The call
    // waits at most a fixed time-out of about two seconds; it never retries.
    // The three enums become bmRequestType: a vendor read to the device is
    // 0xC0, a vendor write 0x40.
    bool Control_Transfer(CTL_DIR_TYPE direction, CTL_REQ_TYPE requestType, CTL_TARGET_TYPE target,
                          uint8_t request, uint16_t value, uint16_t index, uint16_t length,
                          void* buffer, uint32_t bufferLength, uint32_t* transferred);

    // Made only by the library's core, which alone knows Impl.
    struct Impl;
    explicit USB_Device(std::unique_ptr<Impl> impl);

private:
    friend class WinUSB_Lib;  // connects and disconnects the object as its board comes and goes
    std::unique_ptr<Impl> impl_;
};

class WinUSB_Lib {
public:
    WinUSB_Lib();
    ~WinUSB_Lib();
    WinUSB_Lib(const WinUSB_Lib&) = delete;
    WinUSB_Lib& operator=(const WinUSB_Lib&) = delete;

    // Starts the access to the USB stack, which every library object of the
    // process shares. True when it is usable; idempotent. Enumerate_Devices
    // opens it itself when needed.
    bool Open();

    // Records the device interface GUID whose boards Enumerate_Devices finds,
    // as text "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (case ignored). False
    // for a null or malformed GUID, which leaves the previous one in place.
    bool Register_GUID(const char* guid);

    // Finds the attached boards that declare the registered GUID, connects
    // their device objects (making one for a board seen for the first time)
    // and returns how many are connected (0 with no GUID, no boards or no USB
    // access); a board whose object can't open it is not counted. Objects of
    // this GUID's boards that are gone are disconnected. A board whose
    // object is already connected keeps that connection.
    int Enumerate_Devices();

    // Enumerations made so far by every library object of the process.
    static uint64_t Listings();

    // After a board left (a firmware restart), when the latest enumeration
    // of this object found exactly one board that appeared (first, or back
    // after it had left) after listing `sinceListing`, while `device` (of this GUID) stays disconnected: that
    // board is taken to be `device`'s, come back at another place (another
    // bus), and `device` takes it over, at its position. True when it did.
    bool Follow_Only_Board(USB_Device* device, uint64_t sinceListing);

    // The count the latest Enumerate_Devices returned (0 before the first).
    int Device_Count() const;

    // The device object at `position` of the latest enumeration, in the
    // order the USB stack listed the boards; null when position is negative
    // or not below Device_Count().
    USB_Device* Device(int position);

    // True when `device` is one of the device objects of the process (of any
    // library object); false for null and any other value, which is compared,
    // never followed.
    static bool Owns_Device(const void* device);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};
