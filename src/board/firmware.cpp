// Firmware download: the image goes in 1024-byte chunks to consecutive 24-bit
// addresses, then the board restarts with it and comes back after a while.
#include <cstdio>

#include "board/board_request.h"
#include "board/library_lock.h"
#include "board/firmware_image.h"
#include "board/tavik_exports.h"
#include "board/usb_lib.h"
#include "platform/console.h"
#include "platform/counter.h"

namespace {

constexpr size_t kChunkSize = 1024;
// wIndex carries address bits 23 to 16 and wValue bits 15 to 0: an image ends
// at 16 MiB, and a chunk beyond would wrap onto the image's first bytes.
constexpr uint32_t kAddressSpace = uint32_t{1} << 24;
constexpr uint16_t kDownloadControl = 0x0000;  // wValue and wIndex of start and finish
constexpr uint8_t kDownloadStart = 0x01;
constexpr uint8_t kDownloadFinish = 0x00;
// The board drops off the bus when it restarts; it is not worth looking for
// it before its boot loader is through.
constexpr uint32_t kRestartSettleMs = 1500;
constexpr uint32_t kPollIntervalMs = 500;
// A board that boots takes a few seconds; one that has not come back in half
// a minute will not, and the host must not hang on it.
constexpr uint32_t kReturnTimeoutMs = 30000;

bool SendControl(USB_Device* device, uint8_t code) {
    uint8_t byte = code;
    return board::Send(device, CTL_DIR_HOST_TO_DEVICE, kDownloadControl, kDownloadControl, 1, &byte, 1);
}

// Sends the image from its first chunk, already read into `chunk` (`n`
// bytes); false when a chunk failed or the image could not be read further
// (after saying where).
bool SendImage(USB_Device* device, board::ImageReader& image, uint8_t (&chunk)[kChunkSize], int64_t n) {
    uint32_t address = 0;
    std::printf(".");  // for the first read
    for (;;) {
        if (n == 0) return true;
        const uint16_t low = static_cast<uint16_t>(address & 0xFFFF);
        const uint16_t high = static_cast<uint16_t>(address >> 16);  // 0x0100 once past the end
        if (n < 0 || address >= kAddressSpace ||
            !board::Send(device, CTL_DIR_HOST_TO_DEVICE, low, high, static_cast<uint16_t>(n), chunk,
                         static_cast<uint32_t>(n))) {
            std::printf("\n\nERROR Writing Flash Image %04X, %04X", high, low);
            return false;
        }
        address += static_cast<uint32_t>(n);
        std::printf(".");
        n = image.Read(chunk, sizeof chunk);
    }
}

// Polls until the flashed board has left and is back (its object connected
// to a new appearance of it than `appearance`), the time-out passes or ESC
// is pressed where the console can be read without harm; returns the count
// found then (0 when it did not come back). The time-out is one of wall
// time: a listing that takes long counts against it. Another board turning
// up is not the one that restarted, unless it is the only board and new
// since the download: the flashed board back at another place (a USB 3
// companion controller's bus).
int WaitForBoard(USB_Device* device, uint32_t appearance) {
    const uint64_t since = WinUSB_Lib::Listings();
    platform::Sleep(kRestartSettleMs);
    const uint32_t start = platform::MillisecondTicks();
    for (;;) {
        platform::Sleep(kPollIntervalMs);
        const int count = usbLib->Enumerate_Devices();
        if (device->Is_Connected() && device->Appearance() != appearance) return count;
        if (usbLib->Follow_Only_Board(device, since)) return count;
        if (platform::ConsoleEscapePressed()) return 0;
        if (platform::MillisecondTicks() - start >= kReturnTimeoutMs) return 0;
    }
}

}  // namespace

TAVIK_API int InstallFirmware(USB_Device* device, const char* path) {
    const board::LibraryLock lock;
    return board::InstallImage(device, path, board::OpenImageFile(path));
}

int board::InstallImage(USB_Device* device, const char* path, std::unique_ptr<ImageReader> image) {
    // The first chunk is read before anything goes out: an image that can't
    // be read at all must not restart the board with nothing.
    uint8_t chunk[kChunkSize];
    const int64_t first = image ? image->Read(chunk, sizeof chunk) : -1;
    if (first < 0) {
        std::printf("The file '%s' was not opened\n", path ? path : "");
        return 0;
    }
    if (!board::IsDeviceObject(device) || usbLib == nullptr) {
        // Without a board there is nothing to download to or wait for.
        return 0;
    }
    std::printf("\n");
    SendControl(device, kDownloadStart);
    const bool complete = SendImage(device, *image, chunk, first);
    image.reset();
    // The board is back only once it has left: until then it may still be
    // the one that took the image.
    const uint32_t appearance = device->Appearance();
    SendControl(device, kDownloadFinish);

    std::printf("\nWaiting for device to come back (ESC to skip)  Waiting for device (0)...");
    device->Free_Device();
    const int count = WaitForBoard(device, appearance);
    if (!device->Init_Device()) device->Free_Device();
    // A board that restarted on a partial image is no success.
    return complete ? count : 0;
}
