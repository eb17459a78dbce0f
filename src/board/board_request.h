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

// As Send with a request that carries its own address in wValue (an
// EEPROM access): one longer than the system's USB stack carries
// (USB_Device::Max_Transfer_Length) goes as consecutive requests of at most
// that much at consecutive addresses, which the device sees as the one
// request would have moved its address counter. The pieces stop at the
// first that fails or comes back short, and at the end of the 16-bit
// address space, where the one request would have stopped too;
// `*transferred` is the total moved.
bool SendAddressed(USB_Device* device, CTL_DIR_TYPE direction, uint16_t address, uint16_t index, uint16_t length,
                   uint8_t* data, uint32_t* transferred);

// Says why a request that can't be split was refused: the system's USB
// stack carries no more than USB_Device::Max_Transfer_Length bytes.
void PrintStackLimit();

}  // namespace board
