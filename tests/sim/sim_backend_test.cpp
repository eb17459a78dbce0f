// The simulation end to end: the configuration run over the board the library
// builds at load, the device table's rows, and the five operations. Each case
// runs in a fresh process, so the instance counters start at 1.
#include "contract/backend.h"
#include "contract/phy_id.h"
#include "module/device_table.h"
#include "sim/phy_bus.h"
#include "sim/sim_backend.h"
#include "tests/sim/traffic_draws.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint16_t Id(uint16_t modelAndRevision) {
    return static_cast<uint16_t>((VendorIdLow << 10) | modelAndRevision);
}
constexpr uint16_t kSolenId = Id(0x071);
constexpr uint16_t kMirelId = Id(0x090);
constexpr uint16_t kOctenId = Id(0x09F);
constexpr uint16_t kQuarnId = Id(0x081);

struct Row {
    DeviceEntry* entry;
    int type, address, ports;
};

std::vector<Row> Configure() {
    ConfigureInterfaces(1, 0, 0, 0, 0, 1);
    std::vector<Row> rows;
    for (uint32_t i = 0;; ++i) {
        Row r{};
        if (LookupDevice(i, &r.entry, &r.type, &r.address, &r.ports) != kEnumDevice) return rows;
        rows.push_back(r);
    }
}

const SimDeviceRecord& Record(const Row& row) {
    return *reinterpret_cast<const SimDeviceRecord*>(row.entry->backendHandle);
}

uint16_t Read(const Row& row, int port, int reg, int expectedStatus = kStatusOk) {
    uint16_t value = 0;
    EXPECT_EQ(DeviceReadReg(row.entry, port, reg, &value), expectedStatus);
    return value;
}

void Write(const Row& row, int port, int reg, uint16_t value) {
    EXPECT_EQ(DeviceWriteReg(row.entry, port, reg, value), kStatusOk);
}

struct Expected {
    int type, address, ports, base;
    uint16_t id;
};

void ExpectRows(const std::vector<Row>& rows, const std::vector<Expected>& expected) {
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].type, expected[i].type) << "row " << i;
        EXPECT_EQ(rows[i].address, expected[i].address) << "row " << i;
        EXPECT_EQ(rows[i].ports, expected[i].ports) << "row " << i;
        EXPECT_EQ(Record(rows[i]).baseAddress, expected[i].base) << "row " << i;
        EXPECT_EQ(Read(rows[i], 0, 2), VendorIdHigh) << "row " << i;
        EXPECT_EQ(Read(rows[i], 0, 3), expected[i].id) << "row " << i;
        EXPECT_EQ(rows[i].entry->ops.readReg, &SimReadReg);
    }
}

TEST(SimBoardTest, FirstRunListsTheSixChips) {
    ExpectRows(Configure(), {{2, 1, 1, 0, kSolenId},
                             {2, 2, 1, 2, kSolenId},
                             {2, 1, 1, 4, kMirelId},
                             {3, 1, 8, 5, kOctenId},
                             {1, 2, 1, 14, kMirelId},
                             {0, 1, 4, 15, kQuarnId}});
}

TEST(SimBoardTest, SecondRunContinuesTheInstanceCounters) {
    const std::vector<Row> first = Configure();
    const std::vector<Row> second = Configure();
    ExpectRows(second, {{2, 3, 1, 0, kSolenId},
                        {2, 4, 1, 2, kSolenId},
                        {1, 3, 1, 4, kMirelId},
                        {3, 1, 8, 5, kOctenId},
                        {1, 4, 1, 14, kMirelId},
                        {0, 1, 4, 15, kQuarnId}});
    // The records are rewritten in place: the handles stay the same.
    for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].entry->backendHandle, second[i].entry->backendHandle);
}

TEST(SimBoardTest, EveryLinkIsUpAtLoad) {
    const std::vector<Row> rows = Configure();
    EXPECT_EQ(Read(rows[2], 0, 16), 0x0615);  // Mirel: 100 Mb/s full duplex
    EXPECT_EQ(Read(rows[4], 0, 16), 0x0615);
    for (const Row* row : {&rows[0], &rows[1]}) EXPECT_EQ(Read(*row, 0, 17), 0x0016);
    for (int p = 0; p < 8; ++p) EXPECT_EQ(Read(rows[3], p, 17), 0x0016) << "Octen port " << p;
    for (int p = 0; p < 4; ++p) EXPECT_EQ(Read(rows[5], p, 17), 0x0016) << "Quarn port " << p;
}

TEST(SimEnumerateTest, NonZeroIndexBeforeAnyScanEndsAtOnce) {
    BackendHandle handle = 99;
    int type = 7, address = 7, ports = 7;
    EXPECT_EQ(SimEnumerate(0, 5, &handle, &type, &address, &ports), kEnumEndOfList);
    EXPECT_EQ(handle, 0u);
}

TEST(SimEnumerateTest, IndexZeroRestartsInTheMiddleOfAListing) {
    BackendHandle handle = 0;
    int type = 0, address = 0, ports = 0;
    ASSERT_EQ(SimEnumerate(0, 0, &handle, &type, &address, &ports), kEnumDevice);
    const BackendHandle first = handle;
    ASSERT_EQ(SimEnumerate(0, 1, &handle, &type, &address, &ports), kEnumDevice);
    ASSERT_EQ(SimEnumerate(0, 2, &handle, &type, &address, &ports), kEnumDevice);
    EXPECT_EQ(ports, 1);
    EXPECT_EQ(address, 1);  // the first Mirel
    // The selector is ignored; index 0 scans again and starts over.
    ASSERT_EQ(SimEnumerate(3, 0, &handle, &type, &address, &ports), kEnumDevice);
    EXPECT_EQ(handle, first);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(address, 3);  // the third Solen record ever listed
    EXPECT_EQ(ports, 1);
    // Any non-zero index takes the next record.
    ASSERT_EQ(SimEnumerate(0, 77, &handle, &type, &address, &ports), kEnumDevice);
    EXPECT_EQ(address, 4);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(SimEnumerate(0, 1, &handle, &type, &address, &ports), kEnumDevice);
    EXPECT_EQ(type, 0);  // the Quarn, sixth and last
    handle = 99;
    EXPECT_EQ(SimEnumerate(0, 1, &handle, &type, &address, &ports), kEnumEndOfList);
    EXPECT_EQ(handle, 0u);
}

TEST(SimAddressingTest, PortsReachWhateverSitsAtBasePlusPort) {
    const std::vector<Row> rows = Configure();
    const Row& mirel4 = rows[2];
    const Row& octen = rows[3];
    EXPECT_EQ(Read(octen, 7, 3), kOctenId);  // address 12
    EXPECT_EQ(Read(octen, 8, 3), 0xFFFF);    // address 13 is empty
    EXPECT_EQ(Read(mirel4, 1, 3), kOctenId);  // address 5: the Octen's port 0
    Write(mirel4, 1, 20, 0x4321);
    EXPECT_EQ(Read(octen, 0, 20), 0x4321);
    EXPECT_EQ(Read(octen, 1, 20), 0x0000);
    EXPECT_EQ(Read(rows[5], -1, 3), kMirelId);  // the Quarn's base 15, less one
}

TEST(SimAddressingTest, AddressesOffTheBusAreEmpty) {
    const std::vector<Row> rows = Configure();
    const Row& solen0 = rows[0];
    const Row& quarn = rows[5];
    for (int port : {-1, 32, BroadcastFlag, BroadcastFlag | 1, -BroadcastFlag}) {
        EXPECT_EQ(Read(solen0, port, 0), 0xFFFF) << port;
        Write(solen0, port, 0, 0x8000);
    }
    EXPECT_EQ(Read(quarn, 17, 3), 0xFFFF);  // address 32
    // Nothing was reset: the link bit is still up.
    EXPECT_EQ(Read(solen0, 0, 17), 0x0016);
}

TEST(SimAddressingTest, RegistersOutsideTheFileTouchNoNeighbour) {
    const std::vector<Row> rows = Configure();
    const Row& octen = rows[3];
    for (int reg : {32, 33, -1, 64}) {
        EXPECT_EQ(Read(octen, 3, reg), 0xFFFF) << reg;
        Write(octen, 3, reg, 0x8000);
    }
    for (int p = 2; p <= 4; ++p) {
        EXPECT_EQ(Read(octen, p, 0), 0x1140) << p;
        EXPECT_EQ(Read(octen, p, 31), 0x0000) << p;
        EXPECT_EQ(Read(octen, p, 17), 0x0016) << p;
    }
}

TEST(SimOperationsTest, WritesReachTheModels) {
    const std::vector<Row> rows = Configure();
    const Row& octen = rows[3];
    const Row& quarn = rows[5];
    // A reset through register 0 of one Octen port: that port only, link bit clear.
    Write(octen, 6, 20, 0x0BAD);
    Write(octen, 7, 20, 0x0BAD);
    Write(octen, 6, 0, 0x8000);
    EXPECT_EQ(Read(octen, 6, 20), 0x0000);
    EXPECT_EQ(Read(octen, 6, 17), 0x0012);
    EXPECT_EQ(Read(octen, 7, 20), 0x0BAD);
    // A chip reset through register 22 of any Quarn port: all four, no Octen port.
    for (int p = 0; p < 4; ++p) Write(quarn, p, 20, 0x0BAD);
    Write(quarn, 3, 22, 0x8000);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(Read(quarn, p, 20), 0x0000) << p;
        EXPECT_EQ(Read(quarn, p, 22), 0x000B) << p;
    }
    EXPECT_EQ(Read(octen, 7, 20), 0x0BAD);
    // The value reaches the model cut to 16 bits.
    EXPECT_EQ(DeviceWriteReg(rows[2].entry, 0, 21, 0x1ABCD), kStatusOk);
    EXPECT_EQ(Read(rows[2], 0, 21), 0xABCD);
}

TEST(SimOperationsTest, ScanStepsACountingSolenTwice) {
    const std::vector<Row> rows = Configure();
    const auto d = simtest::SeedAndPeek(4242, 3);
    Write(rows[0], 0, 26, 0x8000);
    Configure();  // reads registers 2 and 3 of every address
    // The read returns the count before its own step.
    EXPECT_EQ(Read(rows[0], 0, 24), (d[0] + d[1] + d[2]) & 0xFFFF);
}

TEST(SimOperationsTest, NullHandleIsTheOnlyFailure) {
    uint16_t value = 0;
    EXPECT_EQ(SimReadReg(0, 0, 2, &value), kStatusFailed);
    EXPECT_EQ(value, kReadFailedMarker);
    EXPECT_EQ(SimWriteReg(0, 0, 2, 0), kStatusFailed);
}

TEST(SimOperationsTest, MemoryReadsAsAAAndWritesChangeNothing) {
    const std::vector<Row> rows = Configure();
    uint8_t buffer[8];
    std::memset(buffer, 0x11, sizeof buffer);
    EXPECT_EQ(DeviceReadMem(rows[3].entry, 0, 0x1000, 5, buffer), kStatusOk);
    const uint8_t expected[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0x11, 0x11, 0x11};
    EXPECT_EQ(std::memcmp(buffer, expected, sizeof buffer), 0);

    std::memset(buffer, 0x11, sizeof buffer);
    EXPECT_EQ(SimReadMem(rows[0].entry->backendHandle, 0, 0, 0, buffer), kStatusOk);
    EXPECT_EQ(buffer[0], 0x11);
    EXPECT_EQ(SimReadMem(0, -1, -1, 8, buffer), kStatusOk);  // no handle needed
    EXPECT_EQ(buffer[7], 0xAA);

    EXPECT_EQ(DeviceWriteMem(rows[3].entry, 0, 0, 8, buffer), kStatusOk);
    EXPECT_EQ(Read(rows[3], 0, 22), 0x000B);
    EXPECT_EQ(buffer[0], 0xAA);
}

TEST(SimOperationsTest, MacCallsOnSimulatedRowsFail) {
    const std::vector<Row> rows = Configure();
    uint32_t value = 0;
    for (const Row& row : rows) {
        EXPECT_EQ(DeviceMacReadReg(row.entry, 0, &value), kStatusFailed);
        EXPECT_EQ(DeviceMacWriteReg(row.entry, 0, 1), kStatusFailed);
    }
}

TEST(SimOperationsTest, SimulationRunTouchesNoOtherBackEnd) {
    ConfigureInterfaces(1, 0, 0xFFFF, 1, 1, 1);
    uint32_t count = 0;
    DeviceEntry* entry = nullptr;
    int type = 0, address = 0, ports = 0;
    while (LookupDevice(count, &entry, &type, &address, &ports) == kEnumDevice) {
        EXPECT_EQ(entry->ops.enumerate, &SimEnumerate);
        ++count;
    }
    EXPECT_EQ(count, 6u);
}

}  // namespace
