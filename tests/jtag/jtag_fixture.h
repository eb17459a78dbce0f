// The emulated adapter with chips fitted, and helpers the JTAG tests share.
//
// With QX_EMU_JTAG_ADAPTER=mpsse (the CTest prefix "mpsse.") the same cases
// run over FTDI MPSSE adapters instead: the vendor library is not installed,
// and the chips sit behind the emulated libftdi1's MPSSE interfaces, which
// take TAP positions 1 to 4 in bus order (mpsse_leg.h). The scans the TAPs see
// are logged as the library's would be; cases about the library's own calls
// are skipped there.
#pragma once

#include "emu/clock.h"
#include "emu/jtag/emu_adapter.h"
#include "jtag/jtag_enumerate.h"
#include "jtag/jtag_scan.h"
#include "mpsse_leg.h"

#include <gtest/gtest.h>

#include <memory>

// An IDCODE the back end accepts: version and part number above, the first
// manufacturer field, and bit 0 set as every IDCODE has it.
constexpr uint32_t kGoodIdcode = 0x1A2B3000u | JtagVendorFieldA | 1u;

// Skips a case about the adapter library's own calls in the MPSSE leg.
#define QX_ADAPTER_LIBRARY_ONLY()                                                 \
    do {                                                                          \
        if (OverMpsse()) GTEST_SKIP() << "about the adapter library's own calls"; \
    } while (0)

class JtagTest : public ::testing::Test {
protected:
    void SetUp() override {
        emu::Adapter().Reset();
        emu::Adapter().taps = {};
        emu::Clock() = emu::VirtualClock{};
        if (OverMpsse()) {
            emu::Adapter().installed = false;
            MpsseLegSetUp();
        }
    }
    void TearDown() override {
        emu::Adapter().taps = {};
        if (OverMpsse()) MpsseLegTearDown();
    }

    // Fits `device` at TAP index `tap` and keeps it alive for the test.
    emu::JtagDevice& Fit(int tap, std::unique_ptr<emu::JtagDevice> device) {
        devices_[tap] = std::move(device);
        emu::Adapter().taps[static_cast<size_t>(tap)] = &devices_[tap]->chip;
        if (OverMpsse()) MpsseLegFit(tap, &devices_[tap]->chip);
        return *devices_[tap];
    }

    // A record for TAP index `tap` on an adapter that is open, as a
    // successful enumeration leaves them (over MPSSE: opened and the TAP
    // reset, the log cleared after).
    BackendHandle OpenTap(int tap) {
        JtagTapRecord& record = JtagTapTable[tap];
        record.tapNumber = tap + 1;
        record.portCount = 8;
        record.adapter = nullptr;
        emu::Adapter().open = true;
        if (OverMpsse()) {
            EXPECT_TRUE(MpsseLegOpen(record));
            emu::Adapter().log.clear();
        }
        return reinterpret_cast<BackendHandle>(&record);
    }

    emu::JtagAdapter& adapter = emu::Adapter();

private:
    std::unique_ptr<emu::JtagDevice> devices_[emu::kJtagPositions];
};
