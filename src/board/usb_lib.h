// The library's one WinUSB_Lib object: null until InitTavik, replaced (and
// the old one kept alive, its devices may still be in the host's hands) by
// every later InitTavik.
#pragma once

#include "board/usb/winusb_lib.h"

extern WinUSB_Lib* usbLib;
