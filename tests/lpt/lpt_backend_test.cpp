// End to end: the configuration run with a port mask and a cable type, the
// device table, the parallel-port operations, down to the frames the
// emulated PHYs decode from the port's bytes.
#include "contract/phy_id.h"
#include "emu/phy/register_phy.h"
#include "lpt_fixture.h"
#include "sim/chips.h"
#include "sim/multi_port_chips.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>
#include <string>

namespace {

using lpttest::AddLpt1;
using lpttest::FramesText;
using lpttest::Row;
using lpttest::SlotOf;
using ::testing::ElementsAre;

constexpr uint16_t Id2(int model) { return static_cast<uint16_t>(VendorIdLow << 10 | model << 4); }

// The vendor's identifier with a chosen model number, or another maker's.
std::unique_ptr<emu::RegisterPhy> Phy(int model) {
    return std::make_unique<emu::RegisterPhy>(VendorIdHigh, Id2(model));
}

struct WiringCase {
    int cableType;
    emu::Cable cable;
};

void PrintTo(const WiringCase& c, std::ostream* os) { *os << "cable type " << c.cableType; }

class Frames : public ::testing::TestWithParam<WiringCase> {};

TEST_P(Frames, ReadAndWriteDecodeToTheirAddressRegisterAndValue) {
    emu::EmuParallelPort& port = AddLpt1(GetParam().cable);
    auto phy = Phy(9);
    phy->regs[4] = 0xA5C3;
    port.slave.Place(3, phy.get());
    ConfigureInterfaces(0, 0, 0x1, 0, 0, GetParam().cableType);
    ASSERT_EQ(DeviceTable.deviceCount, 1u);

    port.slave.frames.clear();
    port.ClearTrace();
    uint16_t value = 0;
    EXPECT_EQ(DeviceReadReg(Row(0), 0, 4, &value), 0);
    EXPECT_EQ(value, 0xA5C3);
    EXPECT_EQ(lpttest::ClockPulses(port.Levels()), 65);

    port.ClearTrace();
    EXPECT_EQ(DeviceWriteReg(Row(0), 0, 7, 0x1234), 0);
    EXPECT_EQ(phy->regs[7], 0x1234);
    EXPECT_EQ(lpttest::ClockPulses(port.Levels()), 66);
    EXPECT_THAT(FramesText(port.slave.frames), ElementsAre("R4@3=A5C3", "W7@3=1234"));
    // Every frame ends on a 1: clock high, line released, control at 0x0C.
    EXPECT_TRUE(port.Levels().back().mdc);
    EXPECT_TRUE(port.Levels().back().mdio);
    EXPECT_EQ(port.control, 0x0C);
}

INSTANTIATE_TEST_SUITE_P(Wirings, Frames,
                         ::testing::Values(WiringCase{1, emu::Cable::Default}, WiringCase{0, emu::Cable::Default},
                                           WiringCase{-1, emu::Cable::Default},
                                           WiringCase{2, emu::Cable::ControlClock},
                                           WiringCase{3, emu::Cable::Bidirectional}));

// The host in one wiring and a cable of another find nothing.
TEST(Frames, HostAndCableOfDifferentWiringsFindNothing) {
    emu::EmuParallelPort& port = AddLpt1(emu::Cable::Bidirectional);
    auto phy = Phy(9);
    port.slave.Place(3, phy.get());
    ConfigureInterfaces(0, 0, 0x1, 0, 0, 1);
    EXPECT_EQ(DeviceTable.deviceCount, 0u);
}

TEST(LptEnumerate, FourPortChipThenOnePortChip) {
    emu::EmuParallelPort& port = AddLpt1();
    QuarnChip quarn;  // model 8
    for (int i = 0; i < 4; ++i) port.slave.Place(1 + i, &quarn.Port(i));
    MirelPort mirel;  // model 9
    port.slave.Place(5, &mirel);

    ConfigureInterfaces(0, 0, 0x1, 0, 0, 1);
    ASSERT_EQ(DeviceTable.deviceCount, 2u);
    EXPECT_EQ(Row(0)->interfaceType, kInterfaceLpt);
    EXPECT_EQ(Row(0)->interfaceAddress, 1);
    EXPECT_EQ(Row(0)->portCount, 4);
    EXPECT_EQ(Row(1)->portCount, 1);
    // A slot per index: the first device's handle still points at address 1.
    EXPECT_EQ(SlotOf(Row(0)).baseAddress, 1);
    EXPECT_EQ(SlotOf(Row(0)).portCount, 4);
    EXPECT_EQ(SlotOf(Row(1)).baseAddress, 5);
    EXPECT_EQ(SlotOf(Row(1)).ioBase, lpttest::kBase);

    BackendHandle handle = 0;
    int type = 0, address = 0, ports = 0;
    EXPECT_EQ(LptEnumerate(1, 2, &handle, &type, &address, &ports), kEnumEndOfList);

    // The rows reach their own chips: port 3 of the first device is address 4.
    uint16_t id = 0;
    DeviceReadReg(Row(0), 3, 3, &id);
    EXPECT_EQ(port.slave.frames.back().address, 4);
    EXPECT_EQ((id >> 4) & 0x3F, 8);
}

TEST(LptEnumerate, TwoOnePortChipsAtAdjacentAddresses) {
    emu::EmuParallelPort& port = AddLpt1();
    MirelPort mirel;
    SolenPort solen;
    port.slave.Place(1, &mirel);
    port.slave.Place(2, &solen);
    ConfigureInterfaces(0, 0, 0x1, 0, 0, 1);
    ASSERT_EQ(DeviceTable.deviceCount, 2u);
    EXPECT_EQ(SlotOf(Row(0)).baseAddress, 1);
    EXPECT_EQ(SlotOf(Row(1)).baseAddress, 2);
}

TEST(LptEnumerate, PassesOverAnotherMakersIdentifierAndEmptyAddresses) {
    emu::EmuParallelPort& port = AddLpt1();
    emu::RegisterPhy other(0x0141, 0x0CC2);
    port.slave.Place(2, &other);
    auto ours = Phy(9);
    port.slave.Place(9, ours.get());
    ConfigureInterfaces(0, 0, 0x1, 0, 0, 1);
    ASSERT_EQ(DeviceTable.deviceCount, 1u);
    EXPECT_EQ(SlotOf(Row(0)).baseAddress, 9);
    EXPECT_EQ(other.reads, 2u);  // register 2 on each of the two scans, never register 3
}

TEST(LptEnumerate, PutsThePortInByteModeBeforeTheScan) {
    emu::EmuParallelPort& port = AddLpt1();
    ConfigureInterfaces(0, 0, 0, 0, 0, 1);
    LptInit();
    port.ClearTrace();
    BackendHandle handle = 0;
    int type = 0, address = 0, ports = 0;
    EXPECT_EQ(LptEnumerate(1, 0, &handle, &type, &address, &ports), kEnumEndOfList);
    EXPECT_EQ(port.TraceText().rfind(lpttest::OnThisPath("ecr=20 ctrl=0C delay data=3F"), 0), 0u);
    EXPECT_EQ(port.slave.frames.size(), 32u);  // register 2 at each address, all idle
    EXPECT_EQ(port.slave.frames.back().value, 0xFFFF);
}

// Over raw port I/O the byte mode goes to the extended control register
// where the system reports it: at base + 0x402 on an ISA port, in a range
// of its own on a PCI card, and nowhere on a port without one. Exactly
// those registers are granted.
using Range = std::pair<uint16_t, uint16_t>;

void ExpectEcrUse(uint16_t ecr, const char* traceStart, const std::vector<Range>& granted) {
    if (lpttest::KernelPath()) GTEST_SKIP() << "the kernel's driver keeps the byte mode itself";
    emu::EmuParallelPort& port = emu::Lpt().AddPort("LPT1", lpttest::kBase, emu::Cable::Default, ecr);
    ConfigureInterfaces(0, 0, 0x1, 0, 0, 1);
    EXPECT_EQ(port.TraceText().rfind(traceStart, 0), 0u) << port.TraceText().substr(0, 60);
    EXPECT_EQ(emu::Lpt().grantedRanges, granted);
    EXPECT_EQ(emu::Lpt().strayAccesses, 0u);
}

TEST(LptEnumerate, WritesTheByteModeToAnEcrInARangeOfItsOwn) {
    ExpectEcrUse(0xD00A, "ecr=20 ctrl=0C delay data=3F", {Range{0x378, 3}, Range{0xD00A, 1}});
}

TEST(LptEnumerate, WritesNoByteModeWhereThePortHasNoEcr) {
    ExpectEcrUse(0, "ctrl=0C delay data=3F", {Range{0x378, 3}});
}

struct ModelCase {
    int model;
    int ports;
};

void PrintTo(const ModelCase& c, std::ostream* os) { *os << "model " << c.model; }

class ModelPorts : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelPorts, PortCountComesFromTheModelNumber) {
    emu::EmuParallelPort& port = AddLpt1();
    auto phy = Phy(GetParam().model);
    port.slave.Place(6, phy.get());
    ConfigureInterfaces(0, 0, 0x1, 0, 0, 1);
    ASSERT_EQ(DeviceTable.deviceCount, 1u);
    EXPECT_EQ(Row(0)->portCount, GetParam().ports);
}

INSTANTIATE_TEST_SUITE_P(Models, ModelPorts,
                         ::testing::Values(ModelCase{10, 2}, ModelCase{8, 4}, ModelCase{0, 1}, ModelCase{9, 1},
                                           ModelCase{63, 1},
                                           // Bit 9 belongs to the model: 40 is not 8, 42 not 10.
                                           ModelCase{40, 1}, ModelCase{42, 1}));

// A two-port model 10 device: the scan goes on after both of its ports.
TEST(LptEnumerate, NextDeviceIsLookedForAfterAllPortsOfTheLast) {
    emu::EmuParallelPort& port = AddLpt1();
    auto first = Phy(10), second = Phy(10), third = Phy(9);
    port.slave.Place(0, first.get());
    port.slave.Place(1, second.get());  // the device's second port, not a device
    port.slave.Place(2, third.get());
    ConfigureInterfaces(0, 0, 0x1, 0, 0, 1);
    ASSERT_EQ(DeviceTable.deviceCount, 2u);
    EXPECT_EQ(SlotOf(Row(0)).baseAddress, 0);
    EXPECT_EQ(SlotOf(Row(1)).baseAddress, 2);
}

TEST(LptEnumerate, StatusesAtTheEdges) {
    AddLpt1();
    BackendHandle handle = 0;
    int type = 0, address = 0, ports = 0;
    EXPECT_EQ(LptEnumerate(17, 0, &handle, &type, &address, &ports), kEnumEndOfList);
    EXPECT_EQ(LptEnumerate(0, 0, &handle, &type, &address, &ports), kEnumEndOfList);
    EXPECT_EQ(LptEnumerate(1, 31, &handle, &type, &address, &ports), kEnumEndOfList);
    for (unsigned index : {0u, 30u}) {
        EXPECT_EQ(LptEnumerate(2, index, &handle, &type, &address, &ports), kEnumNothingHere) << index;
        EXPECT_EQ(handle, reinterpret_cast<BackendHandle>(&LptPortTable[1][index]));
    }
    EXPECT_EQ(LptEnumerate(2, 31, &handle, &type, &address, &ports), kEnumEndOfList);
    // Bit 31 of the port number is ignored.
    EXPECT_EQ(LptEnumerate(static_cast<int>(0x80000002u), 0, &handle, &type, &address, &ports), kEnumNothingHere);
    EXPECT_EQ(emu::Lpt().strayAccesses, 0u);
}

TEST(LptEnumerate, AbsentPortInTheMaskAddsNothingAndTouchesNoPort) {
    AddLpt1();
    ConfigureInterfaces(0, 0, 0x2, 0, 0, 1);
    EXPECT_EQ(DeviceTable.deviceCount, 0u);
    EXPECT_EQ(emu::Lpt().strayAccesses, 0u);
}

// Raw port access is asked for at the first parallel-port use, once, and
// never at load or by a run that names no port; unload withdraws it only
// then. It is asked for the port's registers alone.
TEST(LptPortAccess, EnabledOnceByTheFirstRunWithAPortMask) {
    if (lpttest::KernelPath()) GTEST_SKIP() << "raw port I/O is never enabled where the kernel lends the ports";
    AddLpt1();
    const emu::EmuLpt& lpt = emu::Lpt();
    EXPECT_EQ(lpt.enableCalls, 0u) << "nothing at load";
    ConfigureInterfaces(0, 0, 0, 0, 0, 1);
    ConfigureInterfaces(1, 0, 0x1, 0, 0, 1);  // the simulation alone
    EXPECT_EQ(lpt.enableCalls, 0u);
    ConfigureInterfaces(0, 0, 0x1, 0, 0, 1);
    EXPECT_EQ(lpt.enableCalls, 1u);
    EXPECT_TRUE(lpt.accessEnabled);
    EXPECT_THAT(lpt.grantedRanges, ElementsAre(Range{0x378, 3}, Range{0x77A, 1}));
    ConfigureInterfaces(0, 0, 0x3, 0, 0, 2);
    EXPECT_EQ(lpt.enableCalls, 1u);
    EXPECT_EQ(lpt.disableCalls, 0u);
    LptReleasePortAccess();
    LptReleasePortAccess();
    EXPECT_EQ(lpt.disableCalls, 1u);
}

TEST(LptPortAccess, ReleaseWithoutAnyUseWithdrawsNothing) {
    ConfigureInterfaces(0, 0, 0, 0, 0, 1);
    LptReleasePortAccess();
    EXPECT_EQ(emu::Lpt().enableCalls, 0u);
    EXPECT_EQ(emu::Lpt().disableCalls, 0u);
}

// One two-port device at 4 and 5, and the PHY at 0 that broadcasts reach.
class Broadcast : public ::testing::Test {
protected:
    void SetUp() override {
        port_.slave.Place(0, zero_.get());
        port_.slave.Place(4, first_.get());
        port_.slave.Place(5, second_.get());
        ConfigureInterfaces(0, 0, 0x1, 0, 0, 1);
        ASSERT_EQ(DeviceTable.deviceCount, 2u);  // the PHY at 0 is a device too
        row_ = Row(1);
        ASSERT_EQ(SlotOf(row_).baseAddress, 4);
        port_.slave.frames.clear();
    }
    emu::EmuParallelPort& port_ = AddLpt1();
    std::unique_ptr<emu::RegisterPhy> zero_ = Phy(9), first_ = Phy(10), second_ = Phy(10);
    DeviceEntry* row_ = nullptr;
};

TEST_F(Broadcast, WriteGoesToAddressZeroAndReadToBasePlusPort) {
    DeviceWriteReg(row_, 1 | BroadcastFlag, 4, 0x00AA);
    uint16_t value = 0;
    second_->regs[4] = 0x0155;
    DeviceReadReg(row_, 1 | BroadcastFlag, 4, &value);
    EXPECT_EQ(value, 0x0155);
    EXPECT_THAT(FramesText(port_.slave.frames), ElementsAre("W4@0=00AA", "R4@5=0155"));
}

TEST_F(Broadcast, WriteSendsTheLow16BitsOfAWiderValue) {
    DeviceWriteReg(row_, 1, 4, 0x12345);
    EXPECT_EQ(second_->regs[4], 0x2345);
}

TEST_F(Broadcast, MemoryReadReachesOnlyTheAddressedPort) {
    second_->regs[22] = 0x8002;
    second_->regs[29] = 0xABCD;
    uint8_t buffer[2] = {0, 0};
    EXPECT_EQ(DeviceReadMem(row_, 1 | BroadcastFlag, 0x12345, 2, buffer), 0);
    EXPECT_THAT(FramesText(port_.slave.frames), ElementsAre("R22@5=8002", "W22@5=8001", "W30@5=2345", "R29@5=ABCD",
                                                            "R29@5=ABCD", "W22@5=8002"));
    EXPECT_EQ(buffer[0], 0xCD);  // only the low 8 bits of register 29
    EXPECT_EQ(buffer[1], 0xCD);
}

TEST_F(Broadcast, MemoryWriteReadsModeFromThePortAndWritesEverythingToAll) {
    // Already in window mode, then bits 1..0 at 10: the restoring write gives
    // every port the addressed port's saved value, not the window mode.
    struct {
        uint16_t mode;
        const char* saved;
        const char* window;
    } const cases[] = {{0x0001, "0001", "0001"}, {0x8002, "8002", "8001"}};
    const uint8_t bytes[2] = {0x11, 0xF0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        port_.slave.frames.clear();
        second_->regs[22] = c.mode;
        EXPECT_EQ(DeviceWriteMem(row_, 1 | BroadcastFlag, 0x0040, 2, bytes), 0);
        EXPECT_THAT(FramesText(port_.slave.frames),
                    ElementsAre(std::string("R22@5=") + c.saved, std::string("W22@0=") + c.window, "W30@0=0040",
                                "W29@0=0011", "W29@0=00F0", std::string("W22@0=") + c.saved));
    }
}

TEST_F(Broadcast, MemoryTransferOfNoBytesStillOpensAndClosesTheWindow) {
    second_->regs[22] = 0x0006;
    uint8_t untouched = 0x5A;
    EXPECT_EQ(DeviceReadMem(row_, 1, 0x10, 0, &untouched), 0);
    EXPECT_EQ(untouched, 0x5A);
    EXPECT_THAT(FramesText(port_.slave.frames),
                ElementsAre("R22@5=0006", "W22@5=0005", "W30@5=0010", "W22@5=0006"));
}

}  // namespace
