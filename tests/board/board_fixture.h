// The emulated hardware reset and the console captured; and the fixture most
// tests use on it, one board on the bus, the library initialised and the
// board's device object opened.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "board/tavik_dac_intf.h"
#include "emu/board/emu_board.h"
#include "emu/clock.h"

// Fresh emulated hardware, also when the cases share one process, and the
// console captured from the start.
class EmuBoardsTest : public ::testing::Test {
protected:
    void SetUp() override {
        emu::Bus() = emu::UsbBus{};
        emu::Clock() = emu::VirtualClock{};
        emu::Console() = emu::EmuConsole{};
        testing::internal::CaptureStdout();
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
};

class BoardTest : public EmuBoardsTest {
protected:
    void SetUp() override {
        EmuBoardsTest::SetUp();
        board_ = &emu::Bus().Attach();
        InitTavik();
        GetDeviceCount();
        device_ = OpenDevice(0);
        Output();
        emu::Bus().events.clear();
        ASSERT_NE(device_, nullptr);
    }

    emu::EmuBoard& board() { return *board_; }
    std::vector<emu::Transfer> transfers() const { return emu::Bus().Transfers(); }

    emu::EmuBoard* board_ = nullptr;
    USB_Device* device_ = nullptr;
};
