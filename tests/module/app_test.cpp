// The load and unload hooks: what InitInstance and ExitInstance do, in order.
#include "fake_backends.h"
#include "module/app.h"
#include "module/device_table.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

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

// Nothing is started at load: port access waits for the first parallel-port use.
TEST_F(ApplicationObject, InitInstanceClearsEveryRowAndStartsNothing) {
    for (DeviceEntry& row : DeviceTable.rows) row.valid = 1;
    CQXPhyPrimitivesApp app;
    EXPECT_EQ(app.AppName(), nullptr);
    EXPECT_TRUE(app.InitInstance());
    for (const DeviceEntry& row : DeviceTable.rows) EXPECT_EQ(row.valid, 0);
    EXPECT_THAT(fake::State().calls, IsEmpty());
}

TEST_F(ApplicationObject, ExitInstanceClosesTheDriverBeforeWithdrawingPortAccess) {
    CQXPhyPrimitivesApp app;
    EXPECT_EQ(app.ExitInstance(), 0);
    EXPECT_THAT(Ops(), ElementsAre("DiagCloseAll", "LptReleasePortAccess"));
}

}  // namespace
