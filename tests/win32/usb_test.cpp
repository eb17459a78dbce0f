// The USB device library and the console over the real Windows calls, under
// Wine: no board is attached there, so every enumeration must end empty and
// cleanly.
#include "platform/console.h"
#include "platform/winusb_lib.h"

#include <gtest/gtest.h>

#include <windows.h>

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
