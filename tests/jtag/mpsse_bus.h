// The emulated bus of the MPSSE leg (mpsse_leg.h says what is where).
#pragma once

#include "emu/ftdi/emu_ftdi.h"

inline emu::FtdiInterface& MpsseInterface(int tap) {
    emu::FtdiBus& bus = emu::Ftdi();
    switch (tap) {
        case 3: return bus.devices[0]->interfaces[0];
        case 2: return bus.devices[1]->interfaces[0];
        default: return bus.devices[2]->interfaces[static_cast<size_t>(tap)];
    }
}

inline void BuildMpsseBus() {
    emu::FtdiBus& bus = emu::Ftdi();
    bus.Reset();
    bus.Add(0x6011, 2, {1});
    bus.Add(0x6014, 1, {3});
    bus.Add(0x6010, 1, {1, 2});
    for (int tap = 0; tap < 4; ++tap) MpsseInterface(tap).logTap = tap + 1;
}
