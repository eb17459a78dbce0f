// The load and unload hooks: what InitInstance and ExitInstance do, in order.
#include "fake_backends.h"
#include "module/app.h"
#include "module/device_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::ElementsAre;

// Port access, recorded into the same log as the back ends. Enabling also
// records how many rows were already cleared, which shows the order of the two.
namespace platform {
bool InitializeWinIo() {
    long long cleared = 0;
    for (const DeviceEntry& row : DeviceTable.rows) cleared += row.valid == 0 ? 1 : 0;
    fake::State().calls.push_back({"InitializeWinIo", cleared});
    return false;  // a refusal must not keep the library from loading
}
void ShutdownWinIo() { fake::State().calls.push_back({"ShutdownWinIo"}); }
}  // namespace platform

namespace {

std::vector<std::string> Ops() {
    std::vector<std::string> ops;
    for (const fake::Call& c : fake::State().calls) ops.push_back(c.op);
    return ops;
}

class ApplicationObject : public ::testing::Test {
protected:
    void SetUp() override { fake::State().calls.clear(); }
};

TEST_F(ApplicationObject, InitInstanceClearsEveryRowThenEnablesPortAccess) {
    for (DeviceEntry& row : DeviceTable.rows) row.valid = 1;
    CQXPhyPrimitivesApp app;
    EXPECT_EQ(app.AppName(), nullptr);
    EXPECT_TRUE(app.InitInstance());
    for (const DeviceEntry& row : DeviceTable.rows) EXPECT_EQ(row.valid, 0);
    EXPECT_THAT(fake::State().calls, ElementsAre(fake::Call{"InitializeWinIo", kDeviceTableRows}));
}

TEST_F(ApplicationObject, ExitInstanceClosesTheDriverBeforeWithdrawingPortAccess) {
    CQXPhyPrimitivesApp app;
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_THAT(Ops(), ElementsAre("DiagCloseAll", "ShutdownWinIo"));
}

}  // namespace
