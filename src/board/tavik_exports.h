// The exports as the library defines them: C names, visible from the shared
// library, over the USB device library's classes. The library's own sources
// include this, never the public header alone.
#pragma once

#include "board/usb/winusb_lib.h"
#include "platform/dll_export.h"

#define TAVIK_API extern "C" DLL_EXPORT
#include "board/tavik_dac_intf.h"
