// The raw scans offered to scripts.
#include "contract/phy_id.h"
#include "jtag/jtag_backend.h"
#include "jtag_fixture.h"
#include "module/device_table.h"

#include <gmock/gmock.h>

#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class JtagRawTest : public JtagTest {
protected:
    void SetUp() override {
        JtagTest::SetUp();
        device = &Fit(0, emu::EightPortDevice(kGoodIdcode));
        row.valid = 1;
        row.backendHandle = OpenTap(0);
        row.interfaceType = kInterfaceJtag;
        row.interfaceAddress = 1;
        row.portCount = 8;
        row.ops = kJtagBackend.ops;
        row.backend = &kJtagBackend;
    }
    int RawIr(std::vector<uint8_t>& tdi, int bits, std::vector<uint8_t>& tdo) {
        return DeviceJtagRawIr(&row, tdi.data(), static_cast<int>(tdi.size()), bits, tdo.data(), static_cast<int>(tdo.size()));
    }
    int RawDr(std::vector<uint8_t>& tdi, int bits, std::vector<uint8_t>& tdo, int timeoutMs) {
        return DeviceJtagRawDr(&row, tdi.data(), static_cast<int>(tdi.size()), bits, tdo.data(), static_cast<int>(tdo.size()),
                         timeoutMs);
    }
    // A read of register 2 at port 0 commanded, and the status register
    // selected for the raw DR tests to scan.
    void SelectBridgeRead() {
        JtagScanIr(JtagTapTable[0], JTAG_IR_MDIO_COMMAND, nullptr, kJtagIrBits);
        JtagScanDr(JtagTapTable[0], 0x00010004, nullptr, kJtagWordBits);
        JtagScanIr(JtagTapTable[0], JTAG_IR_MDIO_READ, nullptr, kJtagIrBits);
        adapter.log.clear();
    }

    emu::JtagDevice* device = nullptr;
    DeviceEntry row{};
};

TEST_F(JtagRawTest, ResetAndIrGiveTheLibrarysResult) {
    QX_ADAPTER_LIBRARY_ONLY();
    EXPECT_EQ(DeviceJtagRawReset(&row), 0);
    std::vector<uint8_t> tdi = {0x5F, 0x04}, tdo = {0xAA, 0xAA};
    EXPECT_EQ(RawIr(tdi, 11, tdo), 0);
    EXPECT_THAT(adapter.Texts(), ElementsAre("tms_reset(1)", "scan_ir(1, 0x45F, 11)"));
    EXPECT_EQ(tdo[0], 0x01);  // the instruction register's capture pattern
    EXPECT_EQ(tdo[1] & 0x07, 0x00);

    adapter.faults.FailCall(1);
    EXPECT_EQ(DeviceJtagRawReset(&row), emu::kAdapterInjected);
    adapter.faults.FailCall(1);
    EXPECT_EQ(RawIr(tdi, 11, tdo), emu::kAdapterInjected);
}

// A count that needs more bytes than either buffer holds, or that the
// library's 16-bit count can't carry, never reaches the library.
TEST_F(JtagRawTest, BitCountsBeyondTheBuffersAreRefused) {
    const struct {
        size_t tdi, tdo;
        int bits;
        bool refused;
    } cases[] = {
        {2, 2, 16, false}, {2, 2, 17, true},  {3, 2, 17, true},   {2, 3, 17, true},     {1, 1, 0, false},
        {0, 0, 0, false},  {0, 0, 1, true},   {9000, 9000, 65535, false}, {9000, 9000, 65536, true},
        {4, 4, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tdi << " " << c.tdo << " " << c.bits);
        adapter.log.clear();
        std::vector<uint8_t> tdi(c.tdi, 0), tdo(c.tdo, 0);
        const int ir = RawIr(tdi, c.bits, tdo);
        const int dr = RawDr(tdi, c.bits, tdo, 0);
        if (c.refused) {
            EXPECT_EQ(ir, kJtagRawRefused);
            EXPECT_EQ(dr, kJtagRawRefused);
            EXPECT_THAT(adapter.log, IsEmpty());
        } else {
            EXPECT_EQ(ir, 0);
            EXPECT_EQ(dr, 0);
            // An MPSSE TAP clocks nothing for a scan of no bits.
            if (c.bits == 0 && OverMpsse()) continue;
            ASSERT_EQ(adapter.log.size(), 2u);
            EXPECT_EQ(adapter.log[0].bits, static_cast<unsigned>(c.bits));
        }
    }
}

TEST_F(JtagRawTest, DrWithoutTimeLimitScansOnceAndIgnoresTdo) {
    QX_ADAPTER_LIBRARY_ONLY();
    SelectBridgeRead();
    device->chip.forceStatus = true;
    device->chip.statusOverride = 0x00000001;  // the error bit
    std::vector<uint8_t> tdi = {0, 0, 0, 0}, tdo(4, 0);
    EXPECT_EQ(RawDr(tdi, 32, tdo, 0), 0);
    EXPECT_EQ(adapter.ScanCount(), 1u);
    EXPECT_EQ(tdo[0], 0x01);

    adapter.faults.FailCall(1);
    EXPECT_EQ(RawDr(tdi, 32, tdo, 0), emu::kAdapterInjected);
}

TEST_F(JtagRawTest, DrPollEndsOnDoneOrError) {
    const struct {
        uint32_t status;
        int result;
    } cases[] = {{0x02, 0}, {0x03, 0}, {0x01, 1}};
    for (const auto& c : cases) {
        SelectBridgeRead();
        device->chip.forceStatus = true;
        device->chip.statusOverride = c.status;
        std::vector<uint8_t> tdi = {1, 2, 3, 4}, tdo(4, 0);
        EXPECT_EQ(RawDr(tdi, 32, tdo, 50), c.result) << c.status;
        EXPECT_EQ(adapter.ScanCount(), 1u);
    }
}

TEST_F(JtagRawTest, DrPollRescansTheSameBitsUntilDone) {
    SelectBridgeRead();
    device->chip.latency.read = 3;
    std::vector<uint8_t> tdi = {0x78, 0x56, 0x34, 0x12}, tdo(4, 0);
    EXPECT_EQ(RawDr(tdi, 32, tdo, 50), 0);
    EXPECT_EQ(tdo[1] | tdo[2] << 8, VendorIdHigh);
    EXPECT_THAT(adapter.ScanTexts(), ElementsAre("scan_dr(1, 0x12345678, 32)", "scan_dr(1, 0x12345678, 32)",
                                                 "scan_dr(1, 0x12345678, 32)", "scan_dr(1, 0x12345678, 32)"));
}

TEST_F(JtagRawTest, DrPollTimesOutAfterItsLimit) {
    SelectBridgeRead();
    device->chip.latency.read = emu::kNever;
    std::vector<uint8_t> tdi(4, 0), tdo(4, 0);
    EXPECT_EQ(RawDr(tdi, 32, tdo, 50), 1);
    EXPECT_EQ(emu::Clock().tickReads, 1u + 51u);
    EXPECT_EQ(adapter.ScanCount(), 1u + 51u);
}

TEST_F(JtagRawTest, DrPollReturnsAFailedRescansResult) {
    QX_ADAPTER_LIBRARY_ONLY();
    SelectBridgeRead();
    device->chip.latency.read = emu::kNever;
    adapter.faults.FailCall(3);
    std::vector<uint8_t> tdi(4, 0), tdo(4, 0);
    EXPECT_EQ(RawDr(tdi, 32, tdo, 50), emu::kAdapterInjected);
    EXPECT_EQ(adapter.ScanCount(), 3u);
}

TEST_F(JtagRawTest, DrRefusesLimitsItCannotKeep) {
    std::vector<uint8_t> tdi(4, 0), tdo(4, 0);
    EXPECT_EQ(RawDr(tdi, 32, tdo, -1), kJtagRawRefused);
    std::vector<uint8_t> none;
    EXPECT_EQ(RawDr(none, 0, none, 10), kJtagRawRefused);  // no tdo byte to poll
    EXPECT_THAT(adapter.log, IsEmpty());
}

// Only a row this back end enumerated reaches the adapter.
TEST_F(JtagRawTest, RowsOfOtherKindsGetMinusOne) {
    const struct {
        const char* name;
        int type;
        bool jtagOps;
        BackendHandle handle;
    } cases[] = {
        {"parallel port", kInterfaceLpt, false, row.backendHandle},
        {"driver", kInterfaceDiag, false, 3},
        {"none", kInterfaceNone, false, row.backendHandle},
        {"type 3 with other operations", kInterfaceJtag, false, row.backendHandle},
        {"type 3 outside the TAP table", kInterfaceJtag, true, reinterpret_cast<BackendHandle>(&row)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceEntry other = row;
        other.interfaceType = c.type;
        other.backendHandle = c.handle;
        if (!c.jtagOps) {
            other.ops = kSimBackend.ops;
            other.backend = &kSimBackend;
        }
        std::vector<uint8_t> tdi(4, 0), tdo(4, 0);
        EXPECT_EQ(DeviceJtagRawReset(&other), kJtagNotJtag);
        EXPECT_EQ(DeviceJtagRawIr(&other, tdi.data(), 4, 11, tdo.data(), 4), kJtagNotJtag);
        EXPECT_EQ(DeviceJtagRawDr(&other, tdi.data(), 4, 32, tdo.data(), 4, 10), kJtagNotJtag);
    }
    EXPECT_THAT(adapter.log, IsEmpty());
}

// The simulated board has a chip reporting type 3: its record is the
// simulation's and must never reach the adapter library.
TEST_F(JtagRawTest, SimulatedTypeThreeRowGetsMinusOne) {
    ConfigureInterfaces(1, 0, 0, 0, 0, 1);
    int typeThree = 0;
    for (uint32_t i = 0; i < DeviceTable.deviceCount; ++i) {
        DeviceEntry& sim = DeviceTable.rows[i];
        if (sim.interfaceType != kInterfaceJtag) continue;
        ++typeThree;
        std::vector<uint8_t> tdi(4, 0), tdo(4, 0);
        EXPECT_EQ(DeviceJtagRawReset(&sim), kJtagNotJtag);
        EXPECT_EQ(DeviceJtagRawIr(&sim, tdi.data(), 4, 11, tdo.data(), 4), kJtagNotJtag);
        EXPECT_EQ(DeviceJtagRawDr(&sim, tdi.data(), 4, 32, tdo.data(), 4, 0), kJtagNotJtag);
    }
    EXPECT_GE(typeThree, 1);
    EXPECT_THAT(adapter.log, IsEmpty());
}

// From the configuration run to the scan bits, through the table's row.
TEST_F(JtagRawTest, EnumeratedRowTakesRawScans) {
    adapter.open = false;
    ConfigureInterfaces(0, 0, 0, 0, 1, 1);
    ASSERT_EQ(DeviceTable.deviceCount, 1u);
    adapter.log.clear();
    std::vector<uint8_t> tdi = {0x01, 0x00}, tdo(2, 0);
    EXPECT_EQ(DeviceJtagRawIr(&DeviceTable.rows[0], tdi.data(), 2, 11, tdo.data(), 2), 0);
    std::vector<uint8_t> dtdi(4, 0), dtdo(4, 0);
    EXPECT_EQ(DeviceJtagRawDr(&DeviceTable.rows[0], dtdi.data(), 4, 32, dtdo.data(), 4, 0), 0);
    const uint32_t idcode = dtdo[0] | dtdo[1] << 8 | dtdo[2] << 16 | static_cast<uint32_t>(dtdo[3]) << 24;
    EXPECT_EQ(idcode, kGoodIdcode);
}
