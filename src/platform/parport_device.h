// Kernel parallel-port devices: ports that the operating system's own
// parallel-port driver lends to a program (Linux's ppdev, /dev/parportN), so
// the program reaches the port's lines through the kernel, with no raw I/O
// privilege (on Linux, membership of the lp group is enough).
//
// A device is opened and its port claimed exclusively for as long as the
// caller uses it, then released for other programs. Each line access is one
// request to the kernel. A claim belongs to the process that made it: a
// forked child that inherits the descriptor neither uses nor releases it.
// No IEEE 1284 mode is ever negotiated, so releasing or closing a port makes
// no line change. A system without such devices (Windows) lists none, and
// every claim fails.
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

// Receives one reason, for a tool to show: what it is about (the device's
// path, "/dev/parport0") and what happened. Both are borrowed for the call.
using ParportNote = void (*)(int device, const char* subject, const char* text);

// Lists the devices this process can open. A device that exists but can't
// be opened (permission denied, no driver behind the node) is passed over
// with a note. False when the system offers no kernel parallel-port device
// node at all (on Linux: no /dev/parport*, the ppdev module not loaded).
bool DiscoverParportDevices(ParportNameFilter acceptName, ParportSink record, ParportNote note);

constexpr int kParportNone = -1;

// Opens device `device` and claims its port exclusively. The handle, or
// kParportNone with a note why (held: another driver or program has the
// port; denied). Nothing stays open after a failure.
int ParportClaim(int device, ParportNote note);

// True when `handle` is a claim of this process (false in a forked child of
// the process that claimed it, and for kParportNone).
bool ParportClaimedHere(int handle);

// Releases the port and closes the device; kParportNone is ignored. In a
// process that did not make the claim it only closes that process's copy of
// the descriptor: the claim stays with its owner.
void ParportRelease(int handle);

// Line access on a claimed device, one kernel request each. False when the
// kernel refused it, or the claim is not this process's; a refused read
// leaves *value untouched.
bool ParportWriteData(int handle, uint8_t value);
// The four line bits of the control register (bits 0 to 3); the direction
// of the data lines is ParportSetDataDirection's.
bool ParportWriteControl(int handle, uint8_t lines);
bool ParportReadData(int handle, uint8_t* value);
bool ParportReadStatus(int handle, uint8_t* value);
// True turns the data lines to input (control bit 5), false back to output.
// The kernel's driver keeps an ECP port in its bidirectional byte mode, so
// this is all a turn of the data lines needs.
bool ParportSetDataDirection(int handle, bool input);

}  // namespace platform
