// The MPSSE adapter on the emulated libftdi1: the choice of adapters and the
// notes that say why, what goes over the wire, and transfer faults swept
// through the module's own functions.
#include "contract/phy_id.h"
#include "emu/phy/register_phy.h"
#include "jtag/adapters/mpsse_adapter.h"
#include "jtag/adapters/mpsse_queue.h"
#include "jtag/jtag_backend.h"
#include "jtag/jtag_notes.h"
#include "jtag_fixture.h"
#include "module/entry_points.h"
#include "mpsse_bus.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

constexpr uint16_t kId3 = static_cast<uint16_t>(VendorIdLow << 10 | 0x090);  // the eight-port model

std::vector<std::string> Notes() {
    std::vector<std::string> notes;
    for (unsigned i = 0; i < JtagAccessNoteCount(); ++i) {
        const JtagAccessNote* n = JtagAccessNoteAt(i);
        notes.push_back(std::to_string(n->tap) + " " + n->subject + ": " + n->text);
    }
    return notes;
}

class Mpsse : public JtagTest {
protected:
    void SetUp() override {
        JtagTest::SetUp();
        adapter.installed = false;
        BuildMpsseBus();
    }
    void TearDown() override {
        emu::Ftdi().Reset();
        JtagTest::TearDown();
    }

    // A bridge chip at TAP position `tap`, on its MPSSE interface alone.
    emu::RegisterPhy& FitBridge(int tap) {
        emu::JtagDevice& d = Fit(tap, emu::RegisterFileDevice(kGoodIdcode, VendorIdHigh, kId3));
        MpsseInterface(tap).chip = &d.chip;
        return *static_cast<emu::RegisterPhy*>(d.chip.ports[0]);
    }

    // The configuration run with JTAG alone; the handle of its one row.
    long Configure() {
        EXPECT_EQ(ModulePhySetConfig(0, 0, 0, 0, 1, 1), 0);
        const DeviceListing row = ModulePhyEnumDevice(0);
        return row.status == 0 ? row.deviceHandle : 0;
    }
};

TEST(MpsseClock, NearestClockNotAboveTheRequest) {
    const struct {
        int base, kHz;
        uint16_t divisor;
    } cases[] = {
        {60000, 20000, 1},  // 15 MHz: 30 MHz would be above 20
        {60000, 30000, 0},     {60000, 29999, 1}, {60000, 15000, 1}, {60000, 14999, 2},
        {60000, 1000, 29},     {12000, 20000, 0}, {12000, 1000, 5},  {60000, 1, 29999},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mpsse::ClockDivisor(c.base, c.kHz), c.divisor) << c.base << " " << c.kHz;
        const double clock = static_cast<double>(c.base) / ((1 + c.divisor) * 2);
        if (c.divisor < 0xFFFF) {
            EXPECT_LE(clock, c.kHz);
        }
        if (c.divisor > 0) {
            EXPECT_GT(static_cast<double>(c.base) / (c.divisor * 2), c.kHz);
        }
    }
}

TEST_F(Mpsse, EngineAnswersUnknownOpcodesAndLoopsBack) {
    emu::FtdiDevice& chip = *emu::Ftdi().devices[2];
    emu::FtdiInterface& f = chip.interfaces[0];
    f.mpsseOn = true;
    // 0xAB is no command: 0xFA and the opcode, and the engine goes on. With
    // loopback on, the bytes clocked out on TDI come back.
    const uint8_t bytes[] = {0xAB, 0x84, 0x39, 0x01, 0x00, 0x5A, 0xC3, 0x85, 0x87};
    emu::MpsseWrite(chip, f, bytes, sizeof bytes);
    EXPECT_EQ(f.ready, 4u);
    EXPECT_EQ(std::vector<uint8_t>(f.fifo.begin(), f.fifo.end()), (std::vector<uint8_t>{0xFA, 0xAB, 0x5A, 0xC3}));
    EXPECT_FALSE(f.loopback);

    // The clock commands of the high-speed chips are unknown to the FT2232D.
    f.fifo.clear();
    f.ready = 0;
    chip.type = 1;  // TYPE_2232C
    const uint8_t fast[] = {0x8A, 0x97};
    emu::MpsseWrite(chip, f, fast, sizeof fast);
    EXPECT_EQ(std::vector<uint8_t>(f.fifo.begin(), f.fifo.end()), (std::vector<uint8_t>{0xFA, 0x8A, 0xFA, 0x97}));
}

TEST_F(Mpsse, VendorLibraryFirst) {
    adapter.installed = true;
    Fit(0, emu::RegisterFileDevice(kGoodIdcode, VendorIdHigh, kId3));
    FitBridge(1);
    ASSERT_NE(Configure(), 0);
    EXPECT_EQ(ModulePhyEnumDevice(0).interfaceAddress, 1);
    EXPECT_EQ(emu::Ftdi().writes, 0u) << "no MPSSE adapter is touched";
    EXPECT_THAT(Notes(), Contains("0 jtag0: a 8-port bridge on the vendor library's adapter USB0, TAP 1"));
}

TEST_F(Mpsse, WithoutTheVendorLibraryTheInterfacesAreTapsInBusOrder) {
    FitBridge(2);  // the FT232H on bus 1 port 3, after the FT2232H's two
    const long handle = Configure();
    ASSERT_NE(handle, 0);
    const DeviceListing row = ModulePhyEnumDevice(0);
    EXPECT_EQ(row.interfaceAddress, 3);
    EXPECT_EQ(row.numPorts, 8);
    int value = 0;
    EXPECT_EQ(ModulePhyReadReg(handle, 0, 2, &value), 0);
    EXPECT_EQ(value, VendorIdHigh);

    const std::vector<std::string> notes = Notes();
    EXPECT_THAT(notes, Contains("0 sfl37x7: the vendor library sfl37x7 is not installed"));
    EXPECT_THAT(notes, Contains("0 FT4232H (0403:6011) bus 2 port 1, interface C: passed over: this interface has no "
                                "MPSSE engine"));
    EXPECT_THAT(notes, Contains("0 jtag0: TAP 0 on FT2232H (0403:6010) bus 1 port 1.2, interface A: no chip on "
                                "the chain (TDO reads all ones)"));
    EXPECT_THAT(notes, Contains(HasSubstr("1 jtag1: TAP 1 on FT2232H (0403:6010) bus 1 port 1.2, interface B")));
    EXPECT_THAT(notes, Contains("2 jtag2: a 8-port bridge on FT232H (0403:6014) bus 1 port 3, interface A"));
    EXPECT_THAT(notes, Contains("2 jtag2: FT232H (0403:6014) bus 1 port 3, interface A has fixed I/O levels: the TAP "
                                "voltage setting (25, 13) is not applied"));

    // Pins set before the first clock; 20000 kHz asked, 15 MHz given.
    const emu::FtdiInterface& f = MpsseInterface(2);
    EXPECT_TRUE(f.lowSetBeforeClock);
    EXPECT_EQ(f.lowDirection & 0x0F, 0x0B);
    EXPECT_FALSE(f.divideBy5);
    EXPECT_EQ(f.divisor, 1);
    EXPECT_EQ(f.badCommands, 1u) << "the bogus opcode that syncs the answers, alone";
    EXPECT_EQ(std::count_if(notes.begin(), notes.end(),
                            [](const std::string& n) { return n.find("sfl37x7 is not installed") != n.npos; }),
              1);
}

TEST_F(Mpsse, AnInterfaceThatWontOpenIsPassedOverWithItsReason) {
    emu::FtdiDevice& ft2232 = *emu::Ftdi().devices[2];
    ft2232.openError = -8;
    ft2232.openErrorText = "inappropriate permissions on device!";
    FitBridge(0);
    EXPECT_EQ(Configure(), 0);
    EXPECT_THAT(Notes(), Contains("0 FT2232H (0403:6010) bus 1 port 1.2, interface A: passed over: it can't be "
                                  "opened: inappropriate permissions on device!"));
}

// A register read that completes at its first poll is one write and one
// read; a write waits for the command's status before its value goes out.
TEST_F(Mpsse, TransfersPerAccess) {
    FitBridge(0).regs[4] = 0x01E1;
    const long handle = Configure();
    ASSERT_NE(handle, 0);
    emu::Ftdi().ResetCounts();
    int value = 0;
    ASSERT_EQ(ModulePhyReadReg(handle, 0, 4, &value), 0);
    EXPECT_EQ(value, 0x01E1);
    EXPECT_EQ(emu::Ftdi().writes, 1u);
    EXPECT_EQ(emu::Ftdi().reads, 1u);
    emu::Ftdi().ResetCounts();
    ASSERT_EQ(ModulePhyWriteReg(handle, 0, 4, 0x0DE1), 0);
    EXPECT_EQ(emu::Ftdi().writes, 2u);
    EXPECT_EQ(emu::Ftdi().reads, 2u);
}

// Transfer k failing, transfer k reading short, or the device gone after k
// transfers, for every k an operation reaches: the module's call reports
// failure (never a wrong value), notes why, and the next call works (a TAP
// reset first) unless the device is gone, when every call fails.
TEST_F(Mpsse, TransferFaultsSweptThroughTheModule) {
    emu::RegisterPhy& phy = FitBridge(0);
    phy.regs[4] = 0x5AC3;
    const long handle = Configure();
    ASSERT_NE(handle, 0);
    // Each phase answers busy first, so the polls are swept too.
    emu::Adapter().taps[0]->latency = {1, 2, 1};
    const unsigned syncs = MpsseInterface(0).badCommands;
    enum { kFail, kShort, kGone };
    for (int fault : {kFail, kShort, kGone}) {
        for (long k = 1;; ++k) {
            SCOPED_TRACE(testing::Message() << "fault " << fault << " at transfer " << k);
            emu::FtdiBus& bus = emu::Ftdi();
            bus.transfers.Reset();
            bus.gone = false;
            if (fault == kFail) bus.transfers.FailCall(k);
            if (fault == kShort) bus.shortReadAt = k;
            if (fault == kGone) bus.goneAfter = k - 1;
            int value = -1;
            const int read = ModulePhyReadReg(handle, 0, 4, &value);
            const int write = ModulePhyWriteReg(handle, 0, 5, 0x1234);
            const long transfers = bus.transfers.calls();
            bus.transfers.Reset();
            bus.shortReadAt = 0;
            bus.goneAfter = -1;
            if (read == 0) {
                EXPECT_EQ(value, 0x5AC3);
            }
            if (transfers < k) {
                EXPECT_EQ(read, 0);
                EXPECT_EQ(write, 0);
                break;
            }
            if (fault == kShort && read == 0 && write == 0) continue;  // transfer k was a write
            EXPECT_TRUE(read != 0 || write != 0);
            ASSERT_GT(JtagAccessNoteCount(), 0u);
            EXPECT_THAT(Notes(), Contains(HasSubstr("0 jtag0: last failure: FT2232H (0403:6010) bus 1 port 1.2, "
                                                    "interface A: ")));
            if (fault == kGone) {
                EXPECT_NE(ModulePhyReadReg(handle, 0, 4, &value), 0);
                bus.gone = false;
            }
            value = -1;
            EXPECT_EQ(ModulePhyReadReg(handle, 0, 4, &value), 0);
            EXPECT_EQ(value, 0x5AC3);
            EXPECT_EQ(MpsseInterface(0).badCommands, syncs);
        }
    }
}

TEST_F(Mpsse, BadCommandAnswerEndsTheOperation) {
    FitBridge(0).regs[4] = 0x5AC3;
    const long handle = Configure();
    ASSERT_NE(handle, 0);
    MpsseInterface(0).refuseOpcode = 0x3B;  // the odd bits of every scan
    int value = -1;
    EXPECT_EQ(ModulePhyReadReg(handle, 0, 4, &value), 1);
    EXPECT_EQ(value, 0xDEAD);
    EXPECT_THAT(Notes(), Contains(HasSubstr("the MPSSE engine refused opcode 0x3B (answer 0xFA)")));
    uint8_t tdi[4] = {}, tdo[4] = {};
    EXPECT_EQ(ModulePhyJtagDR(handle, tdi, 4, 32, tdo, 4, 0), kMpsseFailed);
    MpsseInterface(0).refuseOpcode = -1;
    EXPECT_EQ(ModulePhyReadReg(handle, 0, 4, &value), 0);
    EXPECT_EQ(value, 0x5AC3);
}

TEST_F(Mpsse, RawScansReadTheIdcodeAfterAReset) {
    FitBridge(0);
    const long handle = Configure();
    ASSERT_NE(handle, 0);
    ASSERT_EQ(ModulePhyJtagReset(handle), 0);
    uint8_t tdi[8] = {}, tdo[8] = {};
    ASSERT_EQ(ModulePhyJtagDR(handle, tdi, 8, 64, tdo, 8, 0), 0);
    const uint32_t idcode = static_cast<uint32_t>(tdo[0] | tdo[1] << 8 | tdo[2] << 16) | static_cast<uint32_t>(tdo[3]) << 24;
    EXPECT_EQ(idcode, kGoodIdcode);
    EXPECT_EQ(tdo[4], 0) << "what was shifted in follows the IDCODE out";
}

// The longest raw scan on each chip: the answer of one write never exceeds
// the chip's read buffer, and the bits come back whole.
TEST_F(Mpsse, LongScansStayWithinEachChipsReadBuffer) {
    emu::FtdiBus& bus = emu::Ftdi();
    bus.Reset();
    bus.AddFt2232D(1, {1});   // TAP 0 (its B has no engine)
    bus.Add(0x6014, 1, {2});  // TAP 1
    bus.Add(0x6010, 1, {3});  // TAPs 2 and 3
    const struct {
        size_t device, interface;
    } where[] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}};
    std::vector<uint8_t> tdi(8192), tdo(8192);
    for (size_t i = 0; i < tdi.size(); ++i) tdi[i] = static_cast<uint8_t>(i * 7 + 3);
    for (int tap = 0; tap < 4; ++tap) {
        SCOPED_TRACE(tap);
        emu::FtdiDevice& device = *bus.devices[where[tap].device];
        emu::FtdiInterface& f = device.interfaces[where[tap].interface];
        emu::JtagDevice& chip = Fit(tap, emu::RegisterFileDevice(kGoodIdcode, VendorIdHigh, kId3));
        f.chip = &chip.chip;
        JtagTapRecord& record = JtagTapTable[tap];
        record.tapNumber = tap + 1;
        record.adapter = &kMpsseAdapter;
        ASSERT_EQ(kMpsseAdapter.open(tap + 1), 0);
        ASSERT_EQ(kMpsseAdapter.reset(tap + 1), 0);
        // After the reset the TAP holds IDCODE: 32 bits of it, then what went in.
        const BackendHandle handle = reinterpret_cast<BackendHandle>(&record);
        ASSERT_EQ(JtagRawDr(handle, tdi.data(), 8192, 65535, tdo.data(), 8192, 0), 0);
        EXPECT_LE(f.mostHeld, device.readBuffer);
        EXPECT_EQ(f.badCommands, 1u);
        const uint32_t idcode =
            static_cast<uint32_t>(tdo[0] | tdo[1] << 8 | tdo[2] << 16) | static_cast<uint32_t>(tdo[3]) << 24;
        EXPECT_EQ(idcode, kGoodIdcode);
        EXPECT_TRUE(std::equal(tdi.begin(), tdi.begin() + 8187, tdo.begin() + 4));
        EXPECT_EQ(tdo[8191] & 0x80, 0) << "the last byte holds 7 bits of the scan";
    }
    EXPECT_TRUE(bus.devices[0]->interfaces[0].divideBy5) << "the FT2232D is sent no high-speed commands";
}

}  // namespace
