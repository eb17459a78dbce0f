// Opening the device objects, the port scan and the rows it gives, and the
// close at unload.
#include "diag_fixture.h"

#include "diag/diag_backend.h"
#include "module/app.h"
#include "module/device_table.h"

namespace diagtest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

std::vector<uint32_t> Range(uint32_t from, uint32_t to) {
    std::vector<uint32_t> v;
    for (uint32_t i = from; i < to; ++i) v.push_back(i);
    return v;
}

TEST_F(DiagTest, NoDriverTriesElevenNamesOnceAndListsNothing) {
    EXPECT_TRUE(Configure().empty());

    ASSERT_EQ(driver.opens.size(), 11u);
    for (size_t i = 0; i < driver.opens.size(); ++i) {
        const emu::DiagOpenCall& open = driver.opens[i];
        EXPECT_EQ(open.name, kDeviceNames[i]);
        EXPECT_EQ(open.access, 0xC0000000u);
        EXPECT_EQ(open.shareMode, 0u);
        EXPECT_EQ(open.disposition, 3u);  // OPEN_EXISTING
        EXPECT_EQ(open.flags, 0u);
        EXPECT_FALSE(open.opened);
    }

    EXPECT_TRUE(Configure().empty());
    EXPECT_EQ(driver.opens.size(), 11u);
    EXPECT_TRUE(driver.log.empty());
}

TEST_F(DiagTest, RowsFollowThePresentPortsUpToTheFailedQuery) {
    emu::DiagEmuDevice& device = driver.AddDevice(kDeviceNames[4]);
    AddPort(device, 0x70, 4, 0x1234);
    AddPort(device, 0x71, 2, 0x5678);
    AddPort(device, 0x72, 1, 0x9ABC);  // behind the failing query: never seen
    device.failQueryAt = 2;

    const std::vector<DeviceListing> rows = Configure();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].interfaceType, 2);
    EXPECT_EQ(rows[0].interfaceAddress, 0x1234);
    EXPECT_EQ(rows[0].numPorts, 4);
    EXPECT_EQ(rows[1].interfaceType, 2);
    EXPECT_EQ(rows[1].interfaceAddress, 0x5678);
    EXPECT_EQ(rows[1].numPorts, 2);
    EXPECT_EQ(DeviceTable.rows[0].backendHandle, 0u);
    EXPECT_EQ(DeviceTable.rows[1].backendHandle, 1u);

    EXPECT_THAT(QueriedIndexes(kDeviceNames[4]), ElementsAre(0u, 1u, 2u));
    for (const emu::DiagLoggedRequest& r : driver.log) {
        EXPECT_EQ(r.in.size(), 4u);
        EXPECT_EQ(r.outSize, 16u);
    }
    EXPECT_EQ(driver.OpenHandles(), 1);
}

TEST_F(DiagTest, OnlyPresentExactlyOneMakesARow) {
    emu::DiagEmuDevice& device = driver.AddDevice(kDeviceNames[0]);
    AddPort(device, 1, 1, 10).present = 1;
    AddPort(device, 2, 1, 20).present = 2;
    AddPort(device, 3, 1, 30).present = 0;
    AddPort(device, 4, 1, 40).present = 0x101;
    AddPort(device, 5, 1, 50).present = 1;

    const std::vector<DeviceListing> rows = Configure();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].interfaceAddress, 10);
    EXPECT_EQ(rows[1].interfaceAddress, 50);
}

TEST_F(DiagTest, SixtyFourEmptyAnswersGiveNoRowAndKeepTheHandle) {
    driver.AddDevice(kDeviceNames[7]);

    EXPECT_TRUE(Configure().empty());
    EXPECT_THAT(QueriedIndexes(kDeviceNames[7]), ElementsAreArray(Range(0, 64)));
    EXPECT_EQ(driver.OpenHandles(), 1);
}

TEST_F(DiagTest, ThirtyThirdPortIsNotRecordedAndLaterDevicesAreNotAsked) {
    emu::DiagEmuDevice& first = driver.AddDevice(kDeviceNames[0]);
    emu::DiagEmuDevice& second = driver.AddDevice(kDeviceNames[5]);
    emu::DiagEmuDevice& third = driver.AddDevice(kDeviceNames[10]);
    for (uint32_t i = 0; i < 20; ++i) AddPort(first, 100 + i, 1, static_cast<uint32_t>(i));
    for (uint32_t i = 0; i < 20; ++i) AddPort(second, 200 + i, 1, 20 + i);
    AddPort(third, 300, 1, 99);

    const std::vector<DeviceListing> rows = Configure();
    ASSERT_EQ(rows.size(), 32u);
    for (int i = 0; i < 32; ++i) EXPECT_EQ(rows[i].interfaceAddress, i);

    // Past its 20 ports the first device answers "none" up to the query limit.
    EXPECT_THAT(QueriedIndexes(kDeviceNames[0]), ElementsAreArray(Range(0, 64)));
    // The table fills at the 12th port of the second device; its 13th is never asked.
    EXPECT_THAT(QueriedIndexes(kDeviceNames[5]), ElementsAreArray(Range(0, 12)));
    EXPECT_TRUE(QueriedIndexes(kDeviceNames[10]).empty());
    EXPECT_EQ(driver.OpenHandles(), 3);
}

TEST_F(DiagTest, DevicesAreListedInNameOrderAndOpenedOnce) {
    // Added out of order: the listing follows the names, not the emulator.
    emu::DiagEmuDevice& mac = driver.AddDevice(kDeviceNames[10]);
    emu::DiagEmuDevice& nine = driver.AddDevice(kDeviceNames[9]);
    emu::DiagEmuDevice& two = driver.AddDevice(kDeviceNames[2]);
    AddPort(mac, 3, 1, 0xC);
    AddPort(nine, 2, 1, 0xB);
    AddPort(two, 1, 1, 0xA);

    std::vector<DeviceListing> rows = Configure();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].interfaceAddress, 0xA);
    EXPECT_EQ(rows[1].interfaceAddress, 0xB);
    EXPECT_EQ(rows[2].interfaceAddress, 0xC);

    const size_t opens = driver.opens.size(), requests = driver.log.size();
    rows = Configure();
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_EQ(driver.opens.size(), opens);
    EXPECT_EQ(driver.log.size(), requests);
}

TEST_F(DiagTest, UnloadClosesEveryHandleAndLaterRunsFindNothing) {
    emu::DiagEmuDevice& one = driver.AddDevice(kDeviceNames[1]);
    emu::DiagEmuDevice& mac = driver.AddDevice(kDeviceNames[10]);
    driver.AddDevice(kDeviceNames[6]);  // opened, reports no port
    AddPort(one, 5, 1, 1);
    AddPort(mac, 6, 1, 2);
    mac.macRegisters[0x10] = 0x1234;
    const std::vector<DeviceListing> before = Configure();
    ASSERT_EQ(before.size(), 2u);
    ASSERT_EQ(driver.OpenHandles(), 3);

    theApp.ExitInstance();
    EXPECT_EQ(driver.OpenHandles(), 0);

    const size_t opens = driver.opens.size(), requests = driver.log.size();
    EXPECT_TRUE(Configure().empty());
    EXPECT_EQ(driver.opens.size(), opens);

    // Old rows keep their index handles, but the client has no row for them.
    uint16_t phy = 0x5555;
    uint32_t macValue = 0x5555;
    uint8_t bytes[4] = {};
    EXPECT_EQ(DiagReadReg(0, 0, 2, &phy), 1);
    EXPECT_EQ(DiagWriteReg(0, 0, 2, 1), 1);
    EXPECT_EQ(DiagReadMem(1, 0, 0, 4, bytes), 1);
    EXPECT_EQ(DiagWriteMem(1, 0, 0, 4, bytes), 1);
    EXPECT_EQ(DiagMacReadReg(1, 0x10, &macValue), 1);
    EXPECT_EQ(DiagMacWriteReg(1, 0x10, 7), 1);
    EXPECT_EQ(phy, 0x5555);
    EXPECT_EQ(macValue, 0x5555u);
    long viaModule = 0;
    EXPECT_EQ(ModuleMacReadReg(before[1].deviceHandle, 0x10, &viaModule), 1);
    EXPECT_EQ(driver.log.size(), requests);
}

}  // namespace
}  // namespace diagtest
