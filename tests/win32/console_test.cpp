// The console over the real Windows calls, under Wine. (The USB device
// library's contract test, tests/board/usb_contract_test.cpp, runs here too.)
#include "platform/console.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// A host fed from a pipe: the pending ESC is neither seen nor consumed.
TEST(Win32Console, StandardInputFromAPipeIsNeverRead) {
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    ASSERT_TRUE(CreatePipe(&readEnd, &writeEnd, nullptr, 0));
    const char escape = 0x1B;
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(writeEnd, &escape, 1, &written, nullptr));
    const HANDLE saved = GetStdHandle(STD_INPUT_HANDLE);
    ASSERT_TRUE(SetStdHandle(STD_INPUT_HANDLE, readEnd));

    const bool pressed = platform::ConsoleEscapePressed();
    DWORD pending = 0;
    const BOOL peeked = PeekNamedPipe(readEnd, nullptr, 0, nullptr, &pending, nullptr);

    SetStdHandle(STD_INPUT_HANDLE, saved);
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
    EXPECT_FALSE(pressed);
    ASSERT_TRUE(peeked);
    EXPECT_EQ(pending, 1u);
}

}  // namespace
