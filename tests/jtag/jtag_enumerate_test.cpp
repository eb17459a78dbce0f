// Adapter set-up and chip identification, checked call by call against the
// emulated adapter's log.
#include "contract/phy_id.h"
#include "jtag/jtag_backend.h"
#include "jtag_fixture.h"
#include "module/device_table.h"

#include <gmock/gmock.h>

#include <string>
#include <vector>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

struct EnumResult {
    int status;
    BackendHandle handle = 0;
    int type = -7, address = -7, ports = -7;
};

EnumResult Enumerate(int tapIndex, unsigned index) {
    EnumResult r{};
    r.status = JtagEnumerate(tapIndex, index, &r.handle, &r.type, &r.address, &r.ports);
    return r;
}

// What enumerating TAP 1 logs up to and including the IDCODE scans.
const std::vector<std::string> kSetUpTap1 = {
    "open_sfl(USB0)",      "set_tap_voltage(1, 25, 13)", "set_scan_frequency(20000)",
    "tms_reset(1)",        "scan_ir(1, 0x001, 11)",      "scan_dr(1, 0x00000000, 32)",
};

// A bridge register read of `reg` at port 0 of TAP 1.
std::vector<std::string> ReadAtPort0(int reg) {
    char command[32];
    std::snprintf(command, sizeof command, "scan_dr(1, 0x%08X, 32)", 0x00010000u | static_cast<unsigned>(reg) << 1);
    return {"scan_ir(1, 0x45F, 11)", command, "scan_ir(1, 0x446, 11)", "scan_dr(1, 0x00000000, 32)"};
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST_F(JtagTest, TapRecordsAreUnsetBeforeTheFirstEnumeration) {
    for (const JtagTapRecord& record : JtagTapTable) {
        EXPECT_EQ(record.tapNumber, -1);
        EXPECT_EQ(record.portCount, -1);
    }
}

TEST_F(JtagTest, OutOfRangeAsksEndTheListWithoutTouchingTheAdapter) {
    Fit(0, emu::EightPortDevice(kGoodIdcode));
    EXPECT_EQ(Enumerate(4, 0).status, kEnumEndOfList);
    EXPECT_EQ(Enumerate(5, 0).status, kEnumEndOfList);
    EXPECT_EQ(Enumerate(-1, 0).status, kEnumEndOfList);
    EXPECT_EQ(Enumerate(0, 1).status, kEnumEndOfList);
    EXPECT_THAT(adapter.Texts(), IsEmpty());
}

TEST_F(JtagTest, EightPortBridgeIsFoundAndTheAdapterStaysOpen) {
    Fit(0, emu::EightPortDevice(kGoodIdcode));
    const EnumResult r = Enumerate(0, 0);
    ASSERT_EQ(r.status, kEnumDevice);
    EXPECT_EQ(r.handle, reinterpret_cast<BackendHandle>(&JtagTapTable[0]));
    EXPECT_EQ(r.type, kInterfaceJtag);
    EXPECT_EQ(r.address, 1);
    EXPECT_EQ(r.ports, 8);
    EXPECT_EQ(JtagTapTable[0].tapNumber, 1);
    EXPECT_EQ(JtagTapTable[0].portCount, 8);
    const std::vector<std::string> idcode(kSetUpTap1.end() - 2, kSetUpTap1.end());
    EXPECT_THAT(adapter.ScanTexts(), ElementsAreArray(Concat(Concat(idcode, ReadAtPort0(2)), ReadAtPort0(3))));
    if (!OverMpsse()) {
        EXPECT_THAT(adapter.Texts(), ElementsAreArray(Concat(Concat(kSetUpTap1, ReadAtPort0(2)), ReadAtPort0(3))));
        EXPECT_TRUE(adapter.open);
    }
}

TEST_F(JtagTest, OnePortBridgeIsFound) {
    Fit(0, emu::OnePortDevice(kGoodIdcode));
    const EnumResult r = Enumerate(0, 0);
    ASSERT_EQ(r.status, kEnumDevice);
    EXPECT_EQ(r.ports, 1);
    EXPECT_EQ(JtagTapTable[0].portCount, 1);
}

// Each call up to the IDCODE scans failing in turn: the adapter is closed
// again at once and the TAP gives 2.
TEST_F(JtagTest, EveryFailureUpToTheIdcodeClosesTheAdapter) {
    QX_ADAPTER_LIBRARY_ONLY();
    Fit(0, emu::EightPortDevice(kGoodIdcode));
    for (size_t k = 1; k <= kSetUpTap1.size(); ++k) {
        SCOPED_TRACE(kSetUpTap1[k - 1]);
        adapter.Reset();
        adapter.faults.FailCall(static_cast<long>(k));
        EXPECT_EQ(Enumerate(0, 0).status, kEnumNothingHere);
        std::vector<std::string> expected(kSetUpTap1.begin(), kSetUpTap1.begin() + static_cast<long>(k));
        expected.push_back("close_sfl(USB0)");
        EXPECT_THAT(adapter.Texts(), ElementsAreArray(expected));
        EXPECT_FALSE(adapter.open);
    }
}

TEST_F(JtagTest, IdcodeIsJudgedByItsManufacturerFieldAlone) {
    const struct {
        uint32_t idcode;
        bool accepted;
    } cases[] = {
        {0x00000000u | JtagVendorFieldA, true},
        {0xFFFFF000u | JtagVendorFieldA | 1u, true},
        {0x5A5A5000u | JtagVendorFieldB | 1u, true},
        {0x00000000u | JtagVendorFieldB, true},
        {0x1A2B3000u | (JtagVendorFieldA ^ 0x002u) | 1u, false},  // bit 1 differs
        {0x1A2B3000u | (JtagVendorFieldA ^ 0x800u) | 1u, false},  // bit 11 differs
        {0x1A2B3000u | (JtagVendorFieldB ^ 0x100u) | 1u, false},
        {0xFFFFFFFFu, false},  // what an empty chain reads
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.idcode);
        SetUp();
        Fit(0, emu::EightPortDevice(c.idcode));
        EXPECT_EQ(Enumerate(0, 0).status, c.accepted ? kEnumDevice : kEnumNothingHere);
        if (!c.accepted && !OverMpsse()) {
            EXPECT_THAT(adapter.Texts(), ElementsAreArray(Concat(kSetUpTap1, {"close_sfl(USB0)"})));
        }
    }
}

TEST_F(JtagTest, IdentifierRegistersDecideThePortCount) {
    const struct {
        uint16_t reg2, reg3;
        int status, ports;
    } cases[] = {
        {VendorIdHigh, 0x0090, kEnumDevice, 8},
        {VendorIdHigh, 0xFC9F, kEnumDevice, 8},
        {VendorIdHigh, 0x00B0, kEnumDevice, 1},
        {VendorIdHigh, 0xB4BA, kEnumDevice, 1},
        {VendorIdHigh, 0x0080, kEnumNothingHere, 0},
        {VendorIdHigh, 0xFC8F, kEnumNothingHere, 0},
        {VendorIdHigh, 0x0190, kEnumNothingHere, 0},  // model 0x19, not 0x09
        {static_cast<uint16_t>(VendorIdHigh ^ 1), 0x0090, kEnumNothingHere, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.reg2 << " " << c.reg3);
        SetUp();
        Fit(0, emu::RegisterFileDevice(kGoodIdcode, c.reg2, c.reg3));
        const EnumResult r = Enumerate(0, 0);
        EXPECT_EQ(r.status, c.status);
        if (c.status == kEnumDevice) {
            EXPECT_EQ(r.ports, c.ports);
        }
    }
}

TEST_F(JtagTest, BridgeThatFailsTheIdentifierReadGivesNothing) {
    for (int reg : {2, 3}) {
        SetUp();
        emu::JtagDevice& device = Fit(0, emu::EightPortDevice(kGoodIdcode));
        device.chip.errorRegister = reg;
        EXPECT_EQ(Enumerate(0, 0).status, kEnumNothingHere) << reg;
    }
}

// The configuration run walks the TAPs: an empty TAP 0, a bridge on TAP 1,
// and nothing asked of TAPs 2 and 3 after it.
TEST_F(JtagTest, ConfigurationFindsTheFirstBridgeAndStops) {
    Fit(1, emu::OnePortDevice(kGoodIdcode));
    Fit(2, emu::EightPortDevice(kGoodIdcode));
    ConfigureInterfaces(0, 0, 0, 0, 1, 1);

    DeviceEntry* row = nullptr;
    int type = 0, address = 0, ports = 0;
    ASSERT_EQ(LookupDevice(0, &row, &type, &address, &ports), kEnumDevice);
    EXPECT_EQ(type, kInterfaceJtag);
    EXPECT_EQ(address, 2);
    EXPECT_EQ(ports, 1);
    EXPECT_EQ(row->backendHandle, reinterpret_cast<BackendHandle>(&JtagTapTable[1]));
    EXPECT_EQ(LookupDevice(1, &row, &type, &address, &ports), kEnumEndOfList);

    for (const emu::AdapterCall& call : adapter.log) EXPECT_LE(call.tap, 2) << call.Text();
    EXPECT_EQ(JtagTapTable[2].tapNumber, -1);
    // TAP 1 was closed again after its empty chain's IDCODE.
    if (!OverMpsse()) {
        EXPECT_EQ(adapter.log[6].Text(), "close_sfl(USB0)");
        EXPECT_EQ(adapter.log[7].Text(), "open_sfl(USB0)");
        EXPECT_TRUE(adapter.open);
    }

    // Register access through the row reaches the bridge's PHY.
    uint16_t value = 0;
    EXPECT_EQ(DeviceReadReg(row, 0, 2, &value), kStatusOk);
    EXPECT_EQ(value, VendorIdHigh);
}

TEST_F(JtagTest, SecondConfigurationOpensTheOpenAdapterAgain) {
    QX_ADAPTER_LIBRARY_ONLY();
    Fit(0, emu::EightPortDevice(kGoodIdcode));
    ConfigureInterfaces(0, 0, 0, 0, 1, 1);
    ASSERT_EQ(DeviceTable.deviceCount, 1u);
    ASSERT_TRUE(adapter.open);

    adapter.log.clear();
    ConfigureInterfaces(0, 0, 0, 0, 1, 1);
    EXPECT_EQ(DeviceTable.deviceCount, 1u);
    ASSERT_FALSE(adapter.log.empty());
    EXPECT_EQ(adapter.log[0].Text(), "open_sfl(USB0)");
    for (const emu::AdapterCall& call : adapter.log) EXPECT_NE(call.op, emu::AdapterOp::Close);

    // The open's result decides again: refused, the device is not found.
    adapter.log.clear();
    adapter.faults.FailCall(1);
    ConfigureInterfaces(0, 0, 0, 0, 1, 1);
    EXPECT_EQ(DeviceTable.deviceCount, 0u);
    EXPECT_EQ(adapter.log.front().Text(), "open_sfl(USB0)");
}
