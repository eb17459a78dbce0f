#include "board/board_request.h"

#include <algorithm>
#include <cstdio>

namespace board {

bool IsDeviceObject(const USB_Device* device) { return WinUSB_Lib::Owns_Device(device); }

bool Send(USB_Device* device, CTL_DIR_TYPE direction, uint16_t value, uint16_t index, uint16_t length, void* buffer,
          uint32_t bufferLength, uint32_t* transferred) {
    if (!IsDeviceObject(device)) return false;
    return device->Control_Transfer(direction, CTL_REQ_VENDOR, CTL_TARGET_DEVICE, kBoardRequest, value, index, length,
                                    buffer, bufferLength, transferred);
}

bool Send(USB_Device* device, CTL_DIR_TYPE direction, uint16_t value, uint16_t index, uint16_t length, void* buffer,
          uint32_t bufferLength) {
    uint32_t transferred = 0;
    return Send(device, direction, value, index, length, buffer, bufferLength, &transferred);
}

bool SendAddressed(USB_Device* device, CTL_DIR_TYPE direction, uint16_t address, uint16_t index, uint16_t length,
                   uint8_t* data, uint32_t* transferred) {
    const uint32_t limit = USB_Device::Max_Transfer_Length();
    if (length <= limit || data == nullptr) return Send(device, direction, address, index, length, data, length, transferred);
    uint32_t total = 0;
    if (transferred) *transferred = 0;
    for (uint32_t offset = 0; offset < length;) {
        const uint32_t at = address + offset;
        if (at > 0xFFFF) return false;  // past the device's last address
        const uint16_t piece = static_cast<uint16_t>(std::min<uint32_t>(limit, length - offset));
        uint32_t moved = 0;
        const bool ok = Send(device, direction, static_cast<uint16_t>(at), index, piece, data + offset, piece, &moved);
        total += moved;
        if (transferred) *transferred = total;
        if (!ok) return false;
        offset += piece;
    }
    return true;
}

void PrintStackLimit() {
    std::printf(" (the system's USB stack limits a request to %u bytes)",
                static_cast<unsigned>(USB_Device::Max_Transfer_Length()));
}

}  // namespace board
