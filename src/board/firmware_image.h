// Where a firmware image's bytes come from, and the download from any such
// source, so that an image's reading can fail wherever a test needs it to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "board/usb/winusb_lib.h"

namespace board {

class ImageReader {
public:
    virtual ~ImageReader() = default;
    // The image's next bytes into `buffer`: `size` of them, fewer only at the
    // image's end. The count read (0 at the end), or a negative value when
    // the image can't be read.
    virtual int64_t Read(uint8_t* buffer, size_t size) = 0;
};

// The image file at `path`; null when it is not a regular file that can be
// opened for reading. Never waits (a FIFO is refused, not opened).
std::unique_ptr<ImageReader> OpenImageFile(const char* path);

// InstallFirmware from `image` (null: the file was not opened); `path` is
// only for the message. An image whose first read fails is one that was not
// opened; a later read error ends the download as a failed chunk does.
int InstallImage(USB_Device* device, const char* path, std::unique_ptr<ImageReader> image);

}  // namespace board
