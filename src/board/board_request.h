// The one shape of every board request: a vendor request 0xA0 to the device,
// wIndex naming the command group and wValue its address or sub-command.
#pragma once

#include <cstdint>

#include "board/usb/winusb_lib.h"

namespace board {

constexpr uint8_t kBoardRequest = 0xA0;

// wIndex of each command group.
constexpr uint16_t kSystemIndex = 0x0100;
constexpr uint16_t kEepromIndexBase = 0x0200;  // | EEPROM device code
constexpr uint16_t kSpiConfigIndex = 0x0300;
constexpr uint16_t kSpiEnableIndex = 0x0301;
constexpr uint16_t kSpiDataIndex = 0x0302;
constexpr uint16_t kLocalRegIndex = 0x0400;
constexpr uint16_t kSwifConfigureIndex = 0x1000;
constexpr uint16_t kSwifStartIndex = 0x1001;
constexpr uint16_t kSwifStopIndex = 0x1002;
constexpr uint16_t kSwifWriteIndex = 0x1003;

// True when `device` is one of the library's device objects. A host may
// pass anything: null, a stale or a stray pointer is compared, never
// followed.
bool IsDeviceObject(const USB_Device* device);

// One request on `device`; false for a device that is not one of the
// library's objects (null included), which sends nothing.
// `transferred` may be null (the SWIF commands pass none).
bool Send(USB_Device* device, CTL_DIR_TYPE direction, uint16_t value, uint16_t index, uint16_t length, void* buffer,
          uint32_t bufferLength, uint32_t* transferred);

// As Send, with a count of its own set to 0 before the call.
bool Send(USB_Device* device, CTL_DIR_TYPE direction, uint16_t value, uint16_t index, uint16_t length, void* buffer,
          uint32_t bufferLength);

}  // namespace board
