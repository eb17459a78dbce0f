// Kernel parallel-port devices: ports that the operating system's own
// parallel-port driver lends to a program (Linux's ppdev, /dev/parportN), so
// the program reaches the port's lines through the kernel, with no raw I/O
// privilege (on Linux, membership of the lp group is enough).
//
// A device is opened and its port claimed exclusively for as long as the
// caller uses it, then released for other programs. Each line access is one
// request to the kernel. A system without such devices (Windows) lists none,
// and every claim fails.
#pragma once

#include <cstdint>

namespace platform {

// The port number n (1 to 16) that a port name designates, 0 for none; the
// device of kernel number N is offered as "LPT<N+1>".
using ParportNameFilter = int (*)(const char* portName);

// Receives one device that this process may open: the port number the
// filter gave, the device's kernel number (what ParportClaim takes) and the
// I/O base the kernel reports for its port, 0 when the port has none of its
// own (a USB adapter).
using ParportSink = void (*)(int lptNumber, int device, uint32_t ioBase);

// Receives one line of text on a device passed over or a claim refused, for
// a tool to show. The text is borrowed for the call.
using ParportNote = void (*)(const char* text);

// Lists the devices. A device the process may not open (permission denied)
// or one without a port behind it is passed over with a note. False when the
// system offers no kernel parallel-port devices at all (on Linux: no
// /dev/parport* node, the ppdev module not loaded), the one case where raw
// port I/O may stand in; true when it offers some, even if none could be
// opened.
bool DiscoverParportDevices(ParportNameFilter acceptName, ParportSink record, ParportNote note);

constexpr int kParportNone = -1;

// Opens device `device` and claims its port exclusively. The handle, or
// kParportNone with a note why (busy: another driver or program holds the
// port; denied; gone). Nothing stays open after a failure.
int ParportClaim(int device, ParportNote note);

// Releases the port and closes the device; kParportNone is ignored.
void ParportRelease(int handle);

// Line access on a claimed device, one kernel request each. False when the
// kernel refused it; a refused read leaves *value untouched.
bool ParportWriteData(int handle, uint8_t value);
// The four line bits of the control register (bits 0 to 3); the direction
// of the data lines is ParportSetDataDirection's.
bool ParportWriteControl(int handle, uint8_t lines);
bool ParportReadData(int handle, uint8_t* value);
bool ParportReadStatus(int handle, uint8_t* value);
// True turns the data lines to input (control bit 5), false back to output.
bool ParportSetDataDirection(int handle, bool input);
// The port's bidirectional byte mode (what an ECP port's extended control
// register selects with mode 001); the kernel's driver sets the register.
bool ParportSetByteMode(int handle);

}  // namespace platform
