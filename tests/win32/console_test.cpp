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

INPUT_RECORD Key(WORD virtualKey, char character, DWORD modifiers) {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = TRUE;
    r.Event.KeyEvent.wRepeatCount = 1;
    r.Event.KeyEvent.wVirtualKeyCode = virtualKey;
    r.Event.KeyEvent.uChar.AsciiChar = character;
    r.Event.KeyEvent.dwControlKeyState = modifiers;
    return r;
}

// Only the ESC key itself counts: Ctrl+[ types the same character and
// Alt+Esc is the system's, and neither is taken from the host's input.
TEST(Win32Console, OnlyTheEscapeKeyItselfCounts) {
    HANDLE input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) {
        if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
        AllocConsole();
        input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
        if (input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) GTEST_SKIP() << "no console here";
    }
    const HANDLE saved = GetStdHandle(STD_INPUT_HANDLE);
    ASSERT_TRUE(SetStdHandle(STD_INPUT_HANDLE, input));
    FlushConsoleInputBuffer(input);
    const INPUT_RECORD others[] = {Key(0xDB, 0x1B, LEFT_CTRL_PRESSED), Key(VK_ESCAPE, 0x1B, LEFT_ALT_PRESSED)};
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputA(input, others, 2, &written));
    const bool byOthers = platform::ConsoleEscapePressed();
    DWORD pending = 0;
    GetNumberOfConsoleInputEvents(input, &pending);
    const INPUT_RECORD escape = Key(VK_ESCAPE, 0x1B, 0);
    ASSERT_TRUE(WriteConsoleInputA(input, &escape, 1, &written));
    const bool byEscape = platform::ConsoleEscapePressed();
    DWORD left = 0;
    GetNumberOfConsoleInputEvents(input, &left);
    FlushConsoleInputBuffer(input);
    SetStdHandle(STD_INPUT_HANDLE, saved);
    CloseHandle(input);

    EXPECT_FALSE(byOthers);
    EXPECT_EQ(pending, 2u) << "the host's keys were taken";
    EXPECT_TRUE(byEscape);
    EXPECT_EQ(left, 2u) << "only the ESC is taken";
}

}  // namespace
