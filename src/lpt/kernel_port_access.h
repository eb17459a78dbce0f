// The kernel's parallel-port devices as a port access (platform/
// parport_device.h): one access per port, which maps each register access
// of the line to one request on the claimed device. A port is claimed when a
// configuration run first enumerates it and released when a later run
// leaves it out, or at unload, so other programs may use it between runs.
#pragma once

#include "lpt/port_access.h"

#include <cstdint>

// True when LPT`lpt` is reached through its kernel device.
bool LptIsKernelPort(int lpt);

// Discovery found LPT`lpt` (1 to 16) as kernel device `device`, its
// registers at `ioBase` as the line addresses them (0 for a port without an
// I/O base of its own).
void LptBindKernelPort(int lpt, int device, uint32_t ioBase);

// The access that reaches LPT`lpt`: its kernel device when discovery found
// it as one, raw port I/O otherwise.
const LptPortAccess* LptAccessOf(int lpt);

// Makes LPT`lpt` ready for a run: claims its kernel device unless this
// process has it claimed already (a raw port needs nothing here). False
// when the claim was refused (the reason is noted, lpt/lpt_notes.h).
bool LptOpenPort(int lpt);

// Releases every claimed kernel port whose bit (n-1 for LPTn) is clear in
// `keepMask`; a claim a forked child inherited is left to its owner.
void LptReleaseKernelPorts(uint32_t keepMask);
