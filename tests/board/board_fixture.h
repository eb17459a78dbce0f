// One emulated board on the bus, the library initialised and the board's
// device object opened, with the console captured from then on.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "board/tavik_dac_intf.h"
#include "emu/board/emu_board.h"
#include "emu/clock.h"

class BoardTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fresh emulated hardware, also when the cases share one process.
        emu::Bus() = emu::UsbBus{};
        emu::Clock() = emu::VirtualClock{};
        emu::Console() = emu::EmuConsole{};
        board_ = &emu::Bus().Attach();
        testing::internal::CaptureStdout();
        InitTavik();
        GetDeviceCount();
        device_ = OpenDevice(0);
        Output();
        emu::Bus().events.clear();
        ASSERT_NE(device_, nullptr);
    }
    void TearDown() override {
        std::fflush(stdout);
        testing::internal::GetCapturedStdout();
    }

    // What was printed since the last call; capture goes on.
    std::string Output() {
        std::fflush(stdout);
        std::string text = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        return text;
    }

    emu::EmuBoard& board() { return *board_; }
    std::vector<emu::Transfer> transfers() const { return emu::Bus().Transfers(); }

    emu::EmuBoard* board_ = nullptr;
    USB_Device* device_ = nullptr;
};
