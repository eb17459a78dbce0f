#include "board/board_request.h"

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

}  // namespace board
