// The emulated hardware the module's fuzz targets run on, and the faults an
// input can arm on it.
#pragma once

#include "emu/clock.h"
#include "emu/diag/emu_driver.h"
#include "emu/jtag/emu_adapter.h"
#include "emu/lpt/emu_port.h"
#include "fuzz/byte_reader.h"
#include "jtag/jtag_enumerate.h"
#include "sim/chips.h"

#include <cstdint>
#include <memory>

namespace fuzz {

// The emulated hardware, fitted once: two parallel ports with different
// cables and chips behind them, a driver device with two ports, and JTAG
// bridges at TAPs 1 and 3. Lives for the whole process.
struct ModuleHardware {
    MirelPort lptMirel;
    SolenPort lptSolen, diagSolen;
    MirelPort diagMirel;
    std::unique_ptr<emu::JtagDevice> eightPort, onePort;

    ModuleHardware() {
        // A microsecond per counter reading: bit delays end at their first
        // reading, and the fuzzer spends its time on the code, not on spinning.
        emu::Clock().counterStep = emu::Clock().frequency / 1000000;
        emu::EmuParallelPort& lpt1 = emu::Lpt().AddPort("LPT1", 0x378, emu::Cable::Default);
        lpt1.slave.Place(1, &lptMirel);
        lpt1.slave.Place(2, &lptSolen);
        emu::EmuParallelPort& lpt3 = emu::Lpt().AddPort("LPT3", 0x278, emu::Cable::Bidirectional);
        lpt3.slave.Place(4, &lptSolen);

        emu::DiagEmuDevice& device = emu::DiagDriver().AddDevice("\\\\.\\QXDIAG0:");
        emu::DiagEmuPort first;
        first.portId = 0x51;
        first.portCount = 2;
        first.interfaceAddress = 0x31;
        first.phys = {&diagSolen, &diagMirel};
        device.ports.push_back(first);
        emu::DiagEmuPort second = first;
        second.portId = 0x52;
        second.portCount = 1;
        second.phys = {&diagMirel};
        device.ports.push_back(second);
        device.macRegisters[0x10] = 0x80000001u;

        constexpr uint32_t idcode = 0x1A2B3000u | JtagVendorFieldA | 1u;
        eightPort = emu::EightPortDevice(idcode);
        onePort = emu::OnePortDevice(idcode);
        emu::Adapter().taps[1] = &eightPort->chip;
        emu::Adapter().taps[3] = &onePort->chip;
    }

    // Each input starts with no fault armed and prompt bridges.
    // The emulators' logs are dropped, so a long run keeps its memory.
    void Reset() {
        for (auto& port : emu::Lpt().ports) {
            port->faults.Reset();
            port->ClearTrace();
            port->slave.frames.clear();
        }
        emu::DiagDriver().log.clear();
        emu::DiagDriver().opens.clear();
        emu::Adapter().log.clear();
        emu::DiagDriver().anyRequest.Reset();
        emu::DiagDriver().memWrites.Reset();
        emu::Adapter().faults.Reset();
        for (emu::JtagChip* chip : {&eightPort->chip, &onePort->chip}) {
            chip->latency = {};
            chip->errorRegister = -1;
        }
    }
};

// Arms one emulator to fail its k-th call from now, or makes a bridge slow
// or stuck. The runs after it see whatever the fault left behind.
inline void ArmFault(fuzz::ByteReader& in) {
    const long k = in.Below(200) + 1;
    switch (in.Below(6)) {
    case 0:
        emu::Lpt().ports[in.Below(2)]->faults.FailCall(k);
        break;
    case 1:
        emu::DiagDriver().anyRequest.FailCall(k);
        break;
    case 2:
        emu::DiagDriver().memWrites.FailCall(k);
        break;
    case 3:
        emu::Adapter().faults.FailCall(k);
        break;
    case 4: {
        // A bridge that takes a few polls, or never finishes (the time-outs
        // run on the virtual clock).
        emu::JtagChip& chip = *emu::Adapter().taps[in.Below(2) ? 1 : 3];
        int latency = in.Take<uint8_t>() < 16 ? emu::kNever : static_cast<int>(in.Below(4));
        chip.latency = {latency, latency, latency};
        break;
    }
    case 5:
        emu::Adapter().taps[1]->errorRegister = in.Take<uint8_t>() & 1 ? static_cast<int>(in.Below(32)) : -1;
        break;
    }
}

}  // namespace fuzz
