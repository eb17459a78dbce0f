// The USB device library and the console over the real Windows calls, under
// Wine: no board is attached there, so every enumeration must end empty and
// cleanly.
#include "platform/console.h"
#include "platform/winusb_lib.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

constexpr char kBoardGuid[] = "{A0C18B8B-194E-4DDB-B688-DF8BB90414F0}";

TEST(Win32Usb, RegisterGuidAcceptsOnlyAWellFormedGuid) {
    WinUSB_Lib lib;
    EXPECT_TRUE(lib.Register_GUID(kBoardGuid));
    EXPECT_TRUE(lib.Register_GUID("{a0c18b8b-194e-4ddb-b688-df8bb90414f0}"));
    for (const char* bad : {"", "A0C18B8B-194E-4DDB-B688-DF8BB90414F0", "{A0C18B8B-194E-4DDB-B688-DF8BB90414F}",
                            "{A0C18B8B-194E-4DDB-B688-DF8BB90414F0}x", "{A0C18B8B+194E-4DDB-B688-DF8BB90414F0}",
                            "{G0C18B8B-194E-4DDB-B688-DF8BB90414F0}", "{A0C18B8B-194E-4DDB-B688-DF8BB9041 F0}",
                            "{A0C18B8B-194E-4DDB-B6-88DF8BB90414F0}"})
        EXPECT_FALSE(lib.Register_GUID(bad)) << bad;
    EXPECT_FALSE(lib.Register_GUID(nullptr));
}

TEST(Win32Usb, NoGuidFindsNoDevice) {
    WinUSB_Lib lib;
    EXPECT_EQ(lib.Device_Count(), 0);
    EXPECT_EQ(lib.Enumerate_Devices(), 0);
    EXPECT_EQ(lib.Device(0), nullptr);
}

TEST(Win32Usb, NoBoardAttachedFindsNothingAndEveryPositionIsEmpty) {
    WinUSB_Lib lib;
    ASSERT_TRUE(lib.Open());
    ASSERT_TRUE(lib.Register_GUID(kBoardGuid));
    for (int round = 0; round < 2; ++round) {  // a second walk starts from the first one's state
        EXPECT_EQ(lib.Enumerate_Devices(), 0) << round;
        EXPECT_EQ(lib.Device_Count(), 0) << round;
        for (int position : {-1, 0, 1}) EXPECT_EQ(lib.Device(position), nullptr) << position;
    }
}

INPUT_RECORD Key(char c, bool down) {
    INPUT_RECORD e{};
    e.EventType = KEY_EVENT;
    e.Event.KeyEvent.bKeyDown = down;
    e.Event.KeyEvent.wRepeatCount = 1;
    e.Event.KeyEvent.wVirtualKeyCode = c == 0x1B ? VK_ESCAPE : static_cast<WORD>(VkKeyScanA(c) & 0xFF);
    e.Event.KeyEvent.uChar.AsciiChar = c;
    return e;
}

// The console's pending key-down characters, left in the queue.
std::string PendingKeys(HANDLE console) {
    DWORD pending = 0;
    GetNumberOfConsoleInputEvents(console, &pending);
    std::vector<INPUT_RECORD> events(pending + 1);
    DWORD seen = 0;
    PeekConsoleInputA(console, events.data(), pending, &seen);
    std::string keys;
    for (DWORD i = 0; i < seen; ++i)
        if (events[i].EventType == KEY_EVENT && events[i].Event.KeyEvent.bKeyDown &&
            events[i].Event.KeyEvent.uChar.AsciiChar != 0)  // a terminal's own reports, not keys
            keys += events[i].Event.KeyEvent.uChar.AsciiChar;
    return keys;
}

struct ConsoleCase {
    const char* keys;
    bool escape;
    const char* left;  // key-downs the host still has after the poll
};

// On a console the one ESC is taken and the host's other keys stay queued in
// their order; with no ESC nothing is taken.
TEST(Win32Console, OnlyTheEscapeIsTakenFromTheConsole) {
    // A test run under a harness may have no console of its own.
    if (GetConsoleWindow() == nullptr) AllocConsole();
    const HANDLE console = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    if (console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode))
        GTEST_SKIP() << "no console input here (error " << GetLastError() << ")";
    const HANDLE saved = GetStdHandle(STD_INPUT_HANDLE);
    ASSERT_TRUE(SetStdHandle(STD_INPUT_HANDLE, console));
    for (const ConsoleCase& c : {ConsoleCase{"\x1b", true, ""}, ConsoleCase{"ab\x1b" "cd", true, "abcd"},
                                 ConsoleCase{"abc", false, "abc"}, ConsoleCase{"\x1b\x1b", true, "\x1b"},
                                 ConsoleCase{"", false, ""}}) {
        FlushConsoleInputBuffer(console);
        std::vector<INPUT_RECORD> typed;
        for (const char* k = c.keys; *k; ++k) {
            typed.push_back(Key(*k, true));
            typed.push_back(Key(*k, false));
        }
        DWORD written = 0;
        if (!typed.empty()) {
            ASSERT_TRUE(WriteConsoleInputA(console, typed.data(), static_cast<DWORD>(typed.size()), &written));
        }
        EXPECT_EQ(platform::ConsoleEscapePressed(), c.escape) << c.keys;
        EXPECT_EQ(PendingKeys(console), c.left) << c.keys;
    }
    FlushConsoleInputBuffer(console);
    SetStdHandle(STD_INPUT_HANDLE, saved);
    CloseHandle(console);
}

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
