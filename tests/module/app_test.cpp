// The load and unload hooks: what InitInstance and ExitInstance do, in order.
#include "fake_backends.h"
#include "module/app.h"
#include "module/device_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::ElementsAre;

// Port access, recorded into the same log as the back ends.
namespace platform {
bool InitializeWinIo() {
    fake::State().calls.push_back({"InitializeWinIo"});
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

TEST(ApplicationObject, InitInstanceClearsEveryRowThenEnablesPortAccess) {
    for (DeviceEntry& row : DeviceTable.rows) row.valid = 1;
    CQXPhyPrimitivesApp app;
    EXPECT_EQ(app.AppName(), nullptr);
    EXPECT_TRUE(app.InitInstance());
    for (const DeviceEntry& row : DeviceTable.rows) EXPECT_EQ(row.valid, 0);
    EXPECT_THAT(Ops(), ElementsAre("InitializeWinIo"));
}

TEST(ApplicationObject, ExitInstanceClosesTheDriverBeforeWithdrawingPortAccess) {
    CQXPhyPrimitivesApp app;
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_THAT(Ops(), ElementsAre("DiagCloseAll", "ShutdownWinIo"));
}

}  // namespace
