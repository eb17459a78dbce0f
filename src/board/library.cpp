// The library's static objects. usbLib is a plain pointer (constant
// initialisation), so only the application object and the attach are built
// at load, in this order.
#include "board/app.h"
#include "board/usb_lib.h"

WinUSB_Lib* usbLib = nullptr;

CTavik_DAC_IntfApp theApp;

// Last: attach runs InitInstance once everything above exists.
static LibraryAttach attach(theApp);
