// The USB device library's core over this system's own back end (libusb
// here, WinUSB under Wine), with no board attached: what its contract
// promises when there is nothing to find.
#include <gtest/gtest.h>

#include "board/usb/winusb_lib.h"

namespace {

constexpr char kBoardGuid[] = "{A0C18B8B-194E-4DDB-B688-DF8BB90414F0}";

TEST(UsbContract, RegisterGuidAcceptsOnlyAWellFormedGuid) {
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

TEST(UsbContract, NoGuidFindsNoDevice) {
    WinUSB_Lib lib;
    EXPECT_EQ(lib.Device_Count(), 0);
    EXPECT_EQ(lib.Enumerate_Devices(), 0);
    EXPECT_EQ(lib.Device(0), nullptr);
}

// The board's GUID and one that no device declares.
TEST(UsbContract, NoBoardAttachedFindsNothingAndEveryPositionIsEmpty) {
    for (const char* guid : {kBoardGuid, "{00000000-1111-2222-3333-444444444444}"}) {
        WinUSB_Lib lib;
        ASSERT_TRUE(lib.Open());
        ASSERT_TRUE(lib.Register_GUID(guid));
        for (int round = 0; round < 2; ++round) {  // a second walk starts from the first one's state
            EXPECT_EQ(lib.Enumerate_Devices(), 0) << guid << " round " << round;
            EXPECT_EQ(lib.Device_Count(), 0) << round;
            for (int position : {-1, 0, 1}) EXPECT_EQ(lib.Device(position), nullptr) << position;
        }
    }
}

TEST(UsbContract, OnlyItsOwnDeviceObjectsAreOwned) {
    WinUSB_Lib lib;
    int local = 0;
    for (const void* stray : {static_cast<const void*>(nullptr), static_cast<const void*>(&local),
                              reinterpret_cast<const void*>(1), static_cast<const void*>(&lib)})
        EXPECT_FALSE(WinUSB_Lib::Owns_Device(stray)) << stray;
}

}  // namespace
