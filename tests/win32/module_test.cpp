// The module's core over the real Windows platform layer, as the Python
// module links it, on a machine without parallel-port access, driver or
// adapter library (Wine): every configuration run ends, finding only what the
// simulation offers.
#include "contract/backend.h"
#include "contract/phy_id.h"
#include "module/entry_points.h"

#include <gtest/gtest.h>

namespace {

TEST(Win32Module, RunOverEveryRealBackEndEndsWithNothingFound) {
    EXPECT_EQ(ModulePhySetConfig(0, 0, 0xFFFF, 1, 1, 1), 0);
    EXPECT_EQ(ModulePhyEnumDevice(0).status, kEnumEndOfList);
    // Without port access no PHY can answer on a port Wine might report;
    // the map itself only ever names LPT1 to LPT16.
    EXPECT_EQ(static_cast<unsigned long>(ModuleGetLptPortMap()) & ~0xFFFFul, 0ul);
}

TEST(Win32Module, SimulatedBoardIsListedAndAnswersOnThirtyTwoBitWindows) {
    ASSERT_EQ(ModulePhySetConfig(1, 0, 0, 0, 0, 1), 0);
    const DeviceListing first = ModulePhyEnumDevice(0);
    ASSERT_EQ(first.status, kEnumDevice);
    int id = 0;
    ASSERT_EQ(ModulePhyReadReg(first.deviceHandle, 0, 2, &id), kStatusOk);
    EXPECT_EQ(id, VendorIdHigh);
    // A simulated row is no driver device and no JTAG device.
    long mac = 0;
    EXPECT_EQ(ModuleMacReadReg(first.deviceHandle, 0, &mac), kStatusFailed);
}

}  // namespace
