// The bridge protocol behind register reads and writes, and the memory window
// over it.
#include "contract/phy_id.h"
#include "jtag/jtag_backend.h"
#include "jtag/jtag_bridge.h"
#include "jtag_fixture.h"
#include "contract/interrupt.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;
using ::testing::Each;
using ::testing::IsEmpty;

TEST(BridgeWords, CommandWordLayout) {
    EXPECT_EQ(BridgeCommandWord(1u << 3, 2), 0x00080004u);
    EXPECT_EQ(BridgeCommandWord(0xFF, 0), 0x00FF0000u);
    EXPECT_EQ(BridgeCommandWord(1u << 15, 31), 0x8000003Eu);
}

class JtagBridgeTest : public JtagTest {
protected:
    void SetUp() override {
        JtagTest::SetUp();
        device = &Fit(0, emu::EightPortDevice(kGoodIdcode));
        handle = OpenTap(0);
    }
    emu::JtagDevice* device = nullptr;
    BackendHandle handle = 0;
};

TEST_F(JtagBridgeTest, ReadShiftsFourScansAndTakesTheValueFromTheStatus) {
    device->Port(3).regs[2] = 0x1234;
    uint16_t value = 0;
    EXPECT_EQ(JtagReadReg(handle, 3, 2, &value), kStatusOk);
    EXPECT_EQ(value, 0x1234);
    EXPECT_THAT(adapter.ScanTexts(), ElementsAre("scan_ir(1, 0x45F, 11)", "scan_dr(1, 0x00080004, 32)",
                                                 "scan_ir(1, 0x446, 11)", "scan_dr(1, 0x00000000, 32)"));
}

TEST_F(JtagBridgeTest, ReadIgnoresTheBroadcastFlag) {
    device->Port(3).regs[2] = 0x4321;
    uint16_t value = 0;
    EXPECT_EQ(JtagReadReg(handle, BroadcastFlag | 3, 2, &value), kStatusOk);
    EXPECT_EQ(value, 0x4321);
    EXPECT_EQ(adapter.log[1].TdiWord(), 0x00080004u);
}

TEST_F(JtagBridgeTest, BroadcastWriteReachesPortsZeroToSeven) {
    EXPECT_EQ(JtagWriteReg(handle, BroadcastFlag | 5, 0, 0x8000 | 0x1140), kStatusOk);
    EXPECT_THAT(adapter.ScanTexts(), ElementsAre("scan_ir(1, 0x45F, 11)", "scan_dr(1, 0x00FF0000, 32)",
                                                 "scan_ir(1, 0x447, 11)", "scan_dr(1, 0x00009140, 32)"));
    EXPECT_EQ(device->chip.mdioWrites, 8u);
}

TEST_F(JtagBridgeTest, WriteReachesItsPortAlone) {
    EXPECT_EQ(JtagWriteReg(handle, 6, 4, 0x01E1), kStatusOk);
    EXPECT_EQ(adapter.log[1].TdiWord(), 0x00400008u);
    EXPECT_EQ(device->chip.mdioWrites, 1u);
    EXPECT_EQ(device->Port(6).regs[4], 0x01E1);
}

TEST_F(JtagBridgeTest, StatusWordDecidesTheRead) {
    const struct {
        uint32_t status;
        int result;
        uint16_t value;
    } cases[] = {
        {0x00000003u, kStatusOk, 0x0000},  // done is tested before error
        {0x00ABCD02u, kStatusOk, 0xABCD},
        {0xFF5A5A03u, kStatusOk, 0x5A5A},  // bits above 23 are not the value's
        {0x00000001u, kStatusFailed, 0x7777},
        {0x00ABCD01u, kStatusFailed, 0x7777},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.status);
        adapter.log.clear();
        device->chip.forceStatus = true;
        device->chip.statusOverride = c.status;
        uint16_t value = 0x7777;
        EXPECT_EQ(JtagReadReg(handle, 0, 1, &value), c.result);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(adapter.ScanCount(), 4u);
    }
}

TEST_F(JtagBridgeTest, ErrorBitFailsReadAndWrite) {
    device->chip.errorRegister = 9;
    uint16_t value = 0x7777;
    EXPECT_EQ(JtagReadReg(handle, 0, 9, &value), kStatusFailed);
    EXPECT_EQ(value, 0x7777);
    EXPECT_EQ(JtagWriteReg(handle, 0, 9, 1), kStatusFailed);
    EXPECT_EQ(device->chip.mdioWrites, 0u);
}

// Each repetition of a poll is one data scan shifting the same word again.
TEST_F(JtagBridgeTest, PollsRepeatTheirWordUntilDone) {
    device->chip.latency = {2, 3, 1};
    device->Port(0).regs[5] = 0x0DE1;
    uint16_t value = 0;
    EXPECT_EQ(JtagReadReg(handle, 0, 5, &value), kStatusOk);
    EXPECT_EQ(value, 0x0DE1);
    EXPECT_THAT(adapter.ScanTexts(),
                ElementsAre("scan_ir(1, 0x45F, 11)", "scan_dr(1, 0x0001000A, 32)", "scan_ir(1, 0x446, 11)",
                            "scan_dr(1, 0x00000000, 32)", "scan_dr(1, 0x0001000A, 32)", "scan_dr(1, 0x0001000A, 32)",
                            "scan_dr(1, 0x0001000A, 32)"));

    adapter.log.clear();
    EXPECT_EQ(JtagWriteReg(handle, 0, 5, 0x00A5), kStatusOk);
    EXPECT_THAT(adapter.ScanTexts(),
                ElementsAre("scan_ir(1, 0x45F, 11)", "scan_dr(1, 0x0001000A, 32)", "scan_dr(1, 0x0001000A, 32)",
                            "scan_dr(1, 0x0001000A, 32)", "scan_ir(1, 0x447, 11)", "scan_dr(1, 0x000000A5, 32)",
                            "scan_dr(1, 0x000000A5, 32)"));
    EXPECT_EQ(device->Port(0).regs[5], 0x00A5);
}

// A stuck phase gives 1 once more than 1000 ticks have passed; on the
// virtual clock every tick reading is one millisecond.
TEST_F(JtagBridgeTest, StuckPhasesTimeOut) {
    const struct {
        const char* name;
        emu::BridgeLatency latency;
        bool write;
        size_t scansBeforePoll;
        uint64_t ticksBeforePoll;
    } cases[] = {
        {"read", {0, emu::kNever, 0}, false, 4, 0},
        {"write command", {emu::kNever, 0, 0}, true, 2, 0},
        {"write data", {0, 0, emu::kNever}, true, 4, 1},  // the command poll's one reading
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        adapter.log.clear();
        emu::Clock() = emu::VirtualClock{};
        device->chip.latency = c.latency;
        uint16_t value = 0x7777;
        const int result = c.write ? JtagWriteReg(handle, 0, 0, 0x1000) : JtagReadReg(handle, 0, 0, &value);
        EXPECT_EQ(result, kStatusFailed);
        EXPECT_EQ(value, 0x7777);
        // The poll's first reading, then one per repetition until past 1000.
        EXPECT_EQ(emu::Clock().tickReads, c.ticksBeforePoll + 1u + 1001u);
        EXPECT_EQ(adapter.ScanCount(), c.scansBeforePoll + 1001u);
    }
}

// The limit is tested after each repeated scan and before its status is
// looked at: a done captured by the scan that crosses the limit is not taken.
TEST_F(JtagBridgeTest, DoneCapturedPastTheLimitIsNotTaken) {
    const struct {
        int busyCaptures;  // the first status capture and the polls before done
        bool write;
        int result;
    } cases[] = {
        {1000, false, kStatusOk},
        {1001, false, kStatusFailed},
        {1000, true, kStatusOk},
        {1001, true, kStatusFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.busyCaptures << (c.write ? " write" : " read"));
        emu::Clock() = emu::VirtualClock{};
        device->chip.latency =
            c.write ? emu::BridgeLatency{0, 0, c.busyCaptures} : emu::BridgeLatency{0, c.busyCaptures, 0};
        uint16_t value = 0x7777;
        const int result = c.write ? JtagWriteReg(handle, 0, 4, 0x01E1) : JtagReadReg(handle, 0, 2, &value);
        EXPECT_EQ(result, c.result);
        if (!c.write) {
            EXPECT_EQ(value, c.result == kStatusOk ? VendorIdHigh : 0x7777);
        }
    }
}

TEST_F(JtagBridgeTest, EachWritePollHasItsOwnLimit) {
    device->chip.latency = {900, 0, 900};
    EXPECT_EQ(JtagWriteReg(handle, 0, 0, 0x1000), kStatusOk);
    EXPECT_GT(emu::Clock().ticks, 1000u);
}

TEST_F(JtagBridgeTest, TimeOutSurvivesTheTickCountWrapping) {
    emu::Clock().ticks = 0xFFFFFF00u;
    device->chip.latency = {0, 600, 0};
    uint16_t value = 0;
    EXPECT_EQ(JtagReadReg(handle, 0, 2, &value), kStatusOk);
    EXPECT_EQ(value, VendorIdHigh);
}

// A failed scan captures nothing: what the adapter left in the out-buffer is
// never taken for a status, here 0xFF bytes that would read as done.
TEST_F(JtagBridgeTest, FailedScanIsNotReadAsStatus) {
    QX_ADAPTER_LIBRARY_ONLY();
    device->Port(0).regs[2] = 0x0123;
    adapter.faults.FailCall(4);  // the read's first status capture
    uint16_t value = 0;
    EXPECT_EQ(JtagReadReg(handle, 0, 2, &value), kStatusOk);
    EXPECT_EQ(value, 0x0123);
    EXPECT_EQ(adapter.ScanCount(), 5u);  // one poll scan
}

TEST_F(JtagBridgeTest, PortsTheMaskCannotNameAreRefused) {
    uint16_t value = 0x7777;
    for (int port : {16, 31, 32, static_cast<int>(0x80000001u)}) {  // the last negative, bit 30 clear
        EXPECT_EQ(JtagReadReg(handle, port, 2, &value), kStatusFailed) << port;
        EXPECT_EQ(JtagWriteReg(handle, port, 2, 0), kStatusFailed) << port;
    }
    EXPECT_EQ(JtagReadReg(handle, BroadcastFlag | 16, 2, &value), kStatusFailed);
    EXPECT_THAT(adapter.log, IsEmpty());
    EXPECT_EQ(value, 0x7777);
}

// The memory window over the bridge: five operations for one byte, and a
// failing bridge reported as 1: a failed byte ends the transfer at once,
// leaving the window open; a failed mode read touches nothing.
TEST_F(JtagBridgeTest, MemoryWindowOverTheBridge) {
    emu::JtagDevice& regs = Fit(1, emu::RegisterFileDevice(kGoodIdcode, VendorIdHigh, 0x0090));
    const BackendHandle tap2 = OpenTap(1);
    regs.Port(0).regs[22] = 0x0C02;
    regs.Port(0).regs[29] = 0x00AB;

    uint8_t byte = 0;
    EXPECT_EQ(JtagReadMem(tap2, 0, 0x1234, 1, &byte), kStatusOk);
    EXPECT_EQ(byte, 0xAB);
    EXPECT_EQ(regs.Port(0).regs[30], 0x1234);
    EXPECT_EQ(regs.Port(0).regs[22], 0x0C02);

    regs.chip.errorRegister = 29;
    byte = 0x55;
    const unsigned writesBefore = regs.chip.mdioWrites;
    EXPECT_EQ(JtagReadMem(tap2, 0, 0x10, 1, &byte), kStatusFailed);
    EXPECT_EQ(byte, 0x55);
    EXPECT_EQ(regs.Port(0).regs[22], 0x0C01);
    EXPECT_EQ(regs.chip.mdioWrites, writesBefore + 2);  // window mode, address: no restore

    regs.Port(0).regs[22] = 0x0C02;
    const uint8_t out = 0x42;
    EXPECT_EQ(JtagWriteMem(tap2, 0, 0x10, 1, &out), kStatusFailed);
    EXPECT_EQ(regs.Port(0).regs[22], 0x0C01);
    EXPECT_EQ(regs.chip.mdioWrites, writesBefore + 4);

    regs.Port(0).regs[22] = 0x0C02;
    regs.chip.errorRegister = 22;
    EXPECT_EQ(JtagReadMem(tap2, 0, 0x10, 1, &byte), kStatusFailed);
    EXPECT_EQ(JtagWriteMem(tap2, 0, 0x10, 1, &out), kStatusFailed);
    EXPECT_EQ(regs.Port(0).regs[22], 0x0C02);
}

// A query that says yes from its n-th question on, as the module's does once
// a signal handler has raised.
long interruptQuestions = 0;
long interruptFrom = 0;
bool CountingInterrupt() { return ++interruptQuestions >= interruptFrom; }

// An interrupt stops a poll at once, between two whole scans, where a bridge
// that never finishes would otherwise keep it for its whole limit; and it ends
// a memory transfer before its next byte.
TEST_F(JtagBridgeTest, InterruptStopsPollsAndTransfers) {
    emu::JtagDevice& regs = Fit(0, emu::RegisterFileDevice(kGoodIdcode, VendorIdHigh, 0x0090));
    const BackendHandle tap1 = OpenTap(0);
    InstallInterruptQuery(CountingInterrupt);

    regs.chip.latency.read = emu::kNever;
    interruptFrom = 3;
    uint16_t value = 0x7777;
    EXPECT_EQ(JtagReadReg(tap1, 0, 2, &value), kStatusFailed);
    EXPECT_EQ(value, 0x7777);
    EXPECT_EQ(interruptQuestions, 3);
    // Four scans before the poll, one per question that said no and one more.
    EXPECT_EQ(adapter.ScanCount(), 4u + 3u);
    EXPECT_LT(emu::Clock().tickReads, 10u);

    regs.chip.latency.read = 0;
    regs.Port(0).regs[22] = 0x0C02;
    interruptQuestions = 0;
    interruptFrom = 2;  // the first byte goes, the second is never sent
    const unsigned writesBefore = regs.chip.mdioWrites;
    const uint8_t bytes[3] = {1, 2, 3};
    EXPECT_EQ(JtagWriteMem(tap1, 0, 0x10, 3, bytes), kStatusFailed);
    EXPECT_EQ(regs.chip.mdioWrites - writesBefore, 3u);  // mode, address, byte 0
    EXPECT_EQ(regs.Port(0).regs[29], 1);
    InstallInterruptQuery(nullptr);
}

// A negative length moves no byte: the window is opened and closed as for an
// empty transfer, and the caller's buffer is never touched.
TEST_F(JtagBridgeTest, NegativeMemoryLengthMovesNothing) {
    emu::JtagDevice& regs = Fit(1, emu::RegisterFileDevice(kGoodIdcode, VendorIdHigh, 0x0090));
    const BackendHandle tap2 = OpenTap(1);
    regs.Port(0).regs[29] = 0x00AB;
    uint8_t byte = 0x55;
    for (int length : {-1, static_cast<int>(0x80000000u)}) {
        const unsigned readsBefore = regs.chip.mdioReads, writesBefore = regs.chip.mdioWrites;
        EXPECT_EQ(JtagReadMem(tap2, 0, 0x10, length, &byte), kStatusOk);
        EXPECT_EQ(JtagWriteMem(tap2, 0, 0x10, length, &byte), kStatusOk);
        EXPECT_EQ(regs.chip.mdioReads - readsBefore, 2u);    // register 22, once per transfer
        EXPECT_EQ(regs.chip.mdioWrites - writesBefore, 6u);  // mode, address, restore, twice
        EXPECT_EQ(byte, 0x55);
    }
}

// The single scans: a failed one leaves nothing stale in the captured word,
// a short one captures only its own bits.
TEST_F(JtagBridgeTest, ScanClearsAndMasksTheCapturedWord) {
    QX_ADAPTER_LIBRARY_ONLY();
    uint32_t captured = 0xDEADBEEF;
    adapter.faults.FailCall(1);
    EXPECT_FALSE(JtagScanDr(JtagTapTable[0], 0, &captured, kJtagWordBits));
    EXPECT_EQ(captured, 0u);

    captured = 0xDEADBEEF;
    EXPECT_TRUE(JtagScanIr(JtagTapTable[0], JTAG_IR_IDCODE, &captured, kJtagIrBits));
    EXPECT_EQ(captured, 0x001u);
    EXPECT_TRUE(JtagScanDr(JtagTapTable[0], 0xFFFFFFFF, &captured, 12));
    EXPECT_EQ(captured, kGoodIdcode & 0xFFFu);
    EXPECT_EQ(adapter.log.back().Text(), "scan_dr(1, 0xFFF, 12)");
    EXPECT_FALSE(JtagScanDr(JtagTapTable[0], 0, &captured, 33));
    EXPECT_EQ(captured, 0u);
}
