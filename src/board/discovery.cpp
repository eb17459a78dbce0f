// Discovery and the board-level system requests.
#include <cstdio>

#include "board/board_request.h"
#include "board/library_lock.h"
#include "board/tavik_exports.h"
#include "board/usb_lib.h"

namespace {

// The device interface the board's firmware declares.
constexpr char kBoardInterfaceGuid[] = "{A0C18B8B-194E-4DDB-B688-DF8BB90414F0}";

constexpr uint16_t kSystemInfoValue = 0x0000;
constexpr uint16_t kSystemInfoSize = 256;
constexpr uint16_t kResetValue = 0x0101;
// The firmware restarts only when the reset request carries this word, so a
// stray write to the system group can't reset the board.
constexpr char kResetGuardWord[4] = {'B', 'R', 'S', 'T'};

}  // namespace

TAVIK_API tavik_bool InitTavik(void) {
    const board::LibraryLock lock;
    // A new object each call; the previous one stays, as the host may still
    // hold its devices.
    usbLib = new WinUSB_Lib();
    std::printf("InitTavik called\n");
    usbLib->Open();
    return usbLib->Register_GUID(kBoardInterfaceGuid);
}

TAVIK_API int GetDeviceCount(void) {
    const board::LibraryLock lock;
    std::printf("GetDeviceCount called\n");
    return usbLib ? usbLib->Enumerate_Devices() : 0;
}

TAVIK_API USB_Device* OpenDevice(int index) {
    const board::LibraryLock lock;
    std::printf("OpenDevice called\n");
    return usbLib ? usbLib->Device(index) : nullptr;
}

TAVIK_API tavik_bool GetSystemInformation(USB_Device* device, uint8_t* info) {
    const board::LibraryLock lock;
    std::printf("Get System Information called\n");
    if (info == nullptr) return false;
    return board::Send(device, CTL_DIR_DEVICE_TO_HOST, kSystemInfoValue, board::kSystemIndex, kSystemInfoSize, info,
                       kSystemInfoSize);
}

TAVIK_API tavik_bool ResetTavik(USB_Device* device) {
    const board::LibraryLock lock;
    uint8_t guard[sizeof kResetGuardWord];
    for (size_t i = 0; i < sizeof guard; ++i) guard[i] = static_cast<uint8_t>(kResetGuardWord[i]);
    return board::Send(device, CTL_DIR_HOST_TO_DEVICE, kResetValue, board::kSystemIndex, sizeof guard, guard,
                       sizeof guard);
}
