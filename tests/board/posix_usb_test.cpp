// The libusb layer without a board: what its contract promises when there is
// nothing to find or the object is not connected.
#include <gtest/gtest.h>

#include "platform/winusb_lib.h"

namespace {

TEST(PosixUsb, RegisterGuidAcceptsOnlyAWellFormedGuid) {
    WinUSB_Lib lib;
    EXPECT_TRUE(lib.Register_GUID("{A0C18B8B-194E-4DDB-B688-DF8BB90414F0}"));
    EXPECT_TRUE(lib.Register_GUID("{a0c18b8b-194e-4ddb-b688-df8bb90414f0}"));
    for (const char* bad : {"", "A0C18B8B-194E-4DDB-B688-DF8BB90414F0", "{A0C18B8B-194E-4DDB-B688-DF8BB90414F}",
                            "{A0C18B8B+194E-4DDB-B688-DF8BB90414F0}", "{G0C18B8B-194E-4DDB-B688-DF8BB90414F0}"})
        EXPECT_FALSE(lib.Register_GUID(bad)) << bad;
    EXPECT_FALSE(lib.Register_GUID(nullptr));
}

TEST(PosixUsb, NoGuidFindsNoDevice) {
    WinUSB_Lib lib;
    EXPECT_EQ(lib.Enumerate_Devices(), 0);
    EXPECT_EQ(lib.Device_Count(), 0);
    EXPECT_EQ(lib.Device(0), nullptr);
}

TEST(PosixUsb, AGuidNoAttachedDeviceDeclaresFindsNothing) {
    WinUSB_Lib lib;
    lib.Open();
    ASSERT_TRUE(lib.Register_GUID("{00000000-1111-2222-3333-444444444444}"));
    EXPECT_EQ(lib.Enumerate_Devices(), 0);
    EXPECT_EQ(lib.Device(-1), nullptr);
}

}  // namespace
