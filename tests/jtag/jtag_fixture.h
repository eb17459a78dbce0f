// The emulated adapter with chips fitted, and helpers the JTAG tests share.
#pragma once

#include "emu/clock.h"
#include "emu/jtag/emu_adapter.h"
#include "jtag/jtag_enumerate.h"
#include "jtag/jtag_scan.h"

#include <gtest/gtest.h>

#include <memory>

// An IDCODE the back end accepts: version and part number above, the first
// manufacturer field, and bit 0 set as every IDCODE has it.
constexpr uint32_t kGoodIdcode = 0x1A2B3000u | JtagVendorFieldA | 1u;

class JtagTest : public ::testing::Test {
protected:
    void SetUp() override {
        emu::Adapter().Reset();
        emu::Adapter().taps = {};
        emu::Clock() = emu::VirtualClock{};
    }
    void TearDown() override { emu::Adapter().taps = {}; }

    // Fits `device` at TAP index `tap` and keeps it alive for the test.
    emu::JtagDevice& Fit(int tap, std::unique_ptr<emu::JtagDevice> device) {
        devices_[tap] = std::move(device);
        emu::Adapter().taps[static_cast<size_t>(tap)] = &devices_[tap]->chip;
        return *devices_[tap];
    }

    // A record for TAP index `tap` on an adapter that is open, as a
    // successful enumeration leaves them.
    BackendHandle OpenTap(int tap) {
        JtagTapTable[tap].tapNumber = tap + 1;
        JtagTapTable[tap].portCount = 8;
        emu::Adapter().open = true;
        return reinterpret_cast<BackendHandle>(&JtagTapTable[tap]);
    }

    emu::JtagAdapter& adapter = emu::Adapter();

private:
    std::unique_ptr<emu::JtagDevice> devices_[emu::kJtagPositions];
};
