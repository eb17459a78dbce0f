// A stuck bridge on the real millisecond ticks.
#include "emu/jtag/emu_adapter.h"
#include "jtag/jtag_backend.h"
#include "jtag/jtag_scan.h"

#include <gtest/gtest.h>

#include <chrono>

TEST(JtagRealClock, StuckBridgeGivesUpAfterALittleMoreThanASecond) {
    auto device = emu::EightPortDevice(0x1000u | 1u);
    device->chip.latency.read = emu::kNever;
    emu::Adapter().taps[0] = &device->chip;
    emu::Adapter().open = true;
    JtagTapTable[0] = {1, 8};

    uint16_t value = 0x7777;
    const auto start = std::chrono::steady_clock::now();
    const int result = JtagReadReg(reinterpret_cast<BackendHandle>(&JtagTapTable[0]), 0, 2, &value);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    emu::Adapter().taps[0] = nullptr;

    EXPECT_EQ(result, 1);
    EXPECT_EQ(value, 0x7777);
    EXPECT_GE(ms, 1000);
    EXPECT_LT(ms, 1500);
}
