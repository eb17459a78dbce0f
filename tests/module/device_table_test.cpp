// The configuration run, the lookup and the dispatch over scripted back ends.
#include "fake_backends.h"
#include "diag/diag_backend.h"
#include "jtag/jtag_backend.h"
#include "lpt/lpt_backend.h"
#include "sim/sim_backend.h"
#include "module/device_table.h"
#include "module/entry_points.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>

using fake::Call;
using fake::Found;
using fake::State;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// n devices at indexes 0 to n-1, then the end; handles 0x1000 + index.
fake::Script Devices(int n, int type) {
    return [n, type](int, unsigned index, Found* d) {
        if (static_cast<int>(index) >= n) return static_cast<int>(kEnumEndOfList);
        *d = {0x1000 + index, type, static_cast<int>(index) + 1, 4};
        return static_cast<int>(kEnumDevice);
    };
}

class DeviceTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        State() = fake::Backends{};
    }
    static Call Enum(const char* op, int first, unsigned index) { return {op, first, index}; }
    static long Handle(unsigned row) { return static_cast<long>(reinterpret_cast<uintptr_t>(&DeviceTable.rows[row])); }
};

TEST_F(DeviceTableTest, AtLoadTheConfigurationHoldsCableTypeOneAndNothingElse) {
    EXPECT_EQ(ModuleConfig.lptCableType, 1);
    EXPECT_EQ(ModuleConfig.simulation, 0);
    EXPECT_EQ(ModuleConfig.lptPortMask, 0u);
    EXPECT_EQ(DeviceTable.deviceCount, 0u);
}

TEST_F(DeviceTableTest, EverythingOffListsNothingAndTouchesNoBackEnd) {
    EXPECT_EQ(ModulePhySetConfig(0, 0, 0, 0, 0, 0), 0);
    EXPECT_THAT(State().calls, IsEmpty());
    EXPECT_EQ(ModulePhyEnumDevice(0).status, kEnumEndOfList);
    EXPECT_EQ(ModulePhyEnumDevice(-1).status, kEnumEndOfList);
    EXPECT_EQ(ModulePhyEnumDevice(INT_MIN).status, kEnumEndOfList);
}

TEST_F(DeviceTableTest, RunStoresItsArgumentsDroppingTheSecond) {
    ConfigureInterfaces(0, 77, 0x80000000u, 5, 6, -3);
    EXPECT_EQ(ModuleConfig.simulation, 0);
    EXPECT_EQ(ModuleConfig.lptPortMask, 0x80000000u);
    EXPECT_EQ(ModuleConfig.useDiagDriver, 5);
    EXPECT_EQ(ModuleConfig.useJtag, 6);
    EXPECT_EQ(ModuleConfig.lptCableType, -3);
    EXPECT_EQ(State().cableType, -3) << "the parallel-port back end is handed the cable type";
}

TEST_F(DeviceTableTest, MaskWalksPortsFromLpt1AndSkipsClearBits) {
    ConfigureInterfaces(0, 0, 0x5, 0, 0, 1);
    EXPECT_THAT(State().Enumerations(), ElementsAre(Enum("LptEnumerate", 1, 0), Enum("LptEnumerate", 3, 0)));
}

// The parallel-port back end hears which ports each run uses, so it can give
// the others back; a run with the simulation on uses none.
TEST_F(DeviceTableTest, RunHandsThePortsItUsesToTheParallelPortBackEnd) {
    const struct {
        int simulation;
        uint32_t mask;
        int64_t used;
    } cases[] = {{0, 0x5, 0x5}, {1, 0x5, 0}, {0, 0, 0}, {0, 0x80000000u, 0x80000000u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        ConfigureInterfaces(c.simulation, 0, c.mask, 0, 0, 1);
        EXPECT_EQ(State().usedPorts, c.used);
    }
}

TEST_F(DeviceTableTest, TopMaskBitAsksForPort32Only) {
    ConfigureInterfaces(0, 0, 0x80000000u, 0, 0, 1);
    EXPECT_THAT(State().Enumerations(), ElementsAre(Enum("LptEnumerate", 32, 0)));
}

TEST_F(DeviceTableTest, NothingHereMovesToTheNextIndexOfTheSamePortAndDriver) {
    const fake::Script gapAtOne = [](int, unsigned index, Found* d) {
        if (index == 1) return static_cast<int>(kEnumNothingHere);
        if (index > 2) return static_cast<int>(kEnumEndOfList);
        *d = {index + 1, kInterfaceLpt, 1, 1};
        return static_cast<int>(kEnumDevice);
    };
    State().lpt = gapAtOne;
    State().diag = gapAtOne;
    ConfigureInterfaces(0, 0, 0x1, 1, 0, 1);
    EXPECT_THAT(State().Enumerations(),
                ElementsAre(Enum("LptEnumerate", 1, 0), Enum("LptEnumerate", 1, 1), Enum("LptEnumerate", 1, 2),
                            Enum("LptEnumerate", 1, 3), Enum("DiagEnumerate", 0, 0), Enum("DiagEnumerate", 0, 1),
                            Enum("DiagEnumerate", 0, 2), Enum("DiagEnumerate", 0, 3)));
    EXPECT_EQ(DeviceTable.deviceCount, 4u);
}

TEST_F(DeviceTableTest, FailureEndsOnePortAndTheWalkGoesOn) {
    State().lpt = [](int first, unsigned index, Found* d) {
        if (first == 1) return static_cast<int>(kEnumFailure);
        if (index > 0) return 7;  // any other non-zero status counts as a failure
        *d = {0x99, kInterfaceLpt, first, 1};
        return static_cast<int>(kEnumDevice);
    };
    ConfigureInterfaces(0, 0, 0x3, 0, 0, 1);
    EXPECT_THAT(State().Enumerations(),
                ElementsAre(Enum("LptEnumerate", 1, 0), Enum("LptEnumerate", 2, 0), Enum("LptEnumerate", 2, 1)));
    EXPECT_EQ(DeviceTable.deviceCount, 1u);
}

TEST_F(DeviceTableTest, JtagNothingHereMovesToTheNextTapWithIndexZero) {
    State().jtag = [](int tap, unsigned index, Found* d) {
        if (tap >= 4 || index != 0) return static_cast<int>(kEnumEndOfList);
        if (tap < 2) return static_cast<int>(kEnumNothingHere);
        *d = {0x77, kInterfaceJtag, tap + 1, 8};
        return static_cast<int>(kEnumDevice);
    };
    ConfigureInterfaces(0, 0, 0, 0, 1, 1);
    EXPECT_THAT(State().Enumerations(), ElementsAre(Enum("JtagEnumerate", 0, 0), Enum("JtagEnumerate", 1, 0),
                                                    Enum("JtagEnumerate", 2, 0), Enum("JtagEnumerate", 2, 1)));
    ASSERT_EQ(DeviceTable.deviceCount, 1u);
    EXPECT_EQ(DeviceTable.rows[0].interfaceAddress, 3);
}

TEST_F(DeviceTableTest, RowsComeByTransportOrder) {
    State().lpt = Devices(1, kInterfaceLpt);
    State().diag = Devices(2, kInterfaceDiag);
    State().jtag = [](int, unsigned index, Found* d) {
        if (index != 0) return static_cast<int>(kEnumEndOfList);
        *d = {0x5000, kInterfaceJtag, 1, 8};
        return static_cast<int>(kEnumDevice);
    };
    ConfigureInterfaces(0, 0, 0x2, 1, 1, 1);
    ASSERT_EQ(DeviceTable.deviceCount, 4u);
    const int expected[] = {kInterfaceLpt, kInterfaceDiag, kInterfaceDiag, kInterfaceJtag};
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(DeviceTable.rows[i].interfaceType, expected[i]) << i;
    EXPECT_EQ(DeviceTable.rows[0].ops.readReg, LptReadReg);
    EXPECT_EQ(DeviceTable.rows[1].ops.readReg, DiagReadReg);
    EXPECT_EQ(DeviceTable.rows[3].ops.readReg, JtagReadReg);
}

// The notes of every transport the run used, in transport order, each naming
// the row it is about; a note made after the run (a JTAG failure) is there
// when the notes are asked for next.
TEST_F(DeviceTableTest, AccessNotesNameTheirRowsAndFollowTheRun) {
    State().lpt = Devices(1, kInterfaceLpt);
    State().diag = Devices(1, kInterfaceDiag);
    State().jtag = [](int tap, unsigned index, Found* d) {
        if (tap > 1) return static_cast<int>(kEnumEndOfList);
        if (tap == 0 || index != 0) return static_cast<int>(kEnumNothingHere);
        *d = {0x5000, kInterfaceJtag, 2, 8};  // TAP 1
        return static_cast<int>(kEnumDevice);
    };
    State().lptNotes = {{2, "/dev/parport1", "a port the mask left out"}, {1, "/dev/parport0", "raw I/O"}};
    State().diagNotes = {{0x1000, "eth0", "eth0 (driver e1000)"}};
    State().jtagNotes = {{0, "FT2232H A", "no chain"}, {1, "jtag1", "MPSSE FT2232H A"}};
    ModulePhySetConfig(0, 0, 0x1, 1, 1, 1);

    struct Expected {
        const char* transport;
        const char* subject;
        int device;
    };
    const Expected expected[] = {
        {"lpt", "/dev/parport0", -1}, {"diag", "eth0", 1}, {"jtag", "FT2232H A", -1}, {"jtag", "jtag1", 2}};
    ASSERT_EQ(ModuleAccessNoteCount(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(ModuleAccessNoteAt(i)->transport, expected[i].transport) << i;
        EXPECT_STREQ(ModuleAccessNoteAt(i)->subject, expected[i].subject) << i;
        EXPECT_EQ(ModuleAccessNoteAt(i)->device, expected[i].device) << i;
    }

    State().jtagNotes.push_back({1, "jtag1", "last failure: short read"});
    ASSERT_EQ(ModuleAccessNoteCount(), 5u);
    EXPECT_STREQ(ModuleAccessNoteAt(4)->text, "last failure: short read");
    EXPECT_EQ(ModuleAccessNoteAt(5), nullptr);

    ModulePhySetConfig(0, 0, 0x1, 0, 0, 1);  // a run without the driver and JTAG says nothing of them
    ASSERT_EQ(ModuleAccessNoteCount(), 1u);
    EXPECT_STREQ(ModuleAccessNoteAt(0)->transport, "lpt");
}

TEST_F(DeviceTableTest, SimulationAloneIsEnumeratedWhateverElseIsOn) {
    State().sim = Devices(3, kInterfaceJtag);
    State().lpt = State().diag = State().jtag = [](int, unsigned, Found*) {
        ADD_FAILURE() << "a back end other than the simulation was enumerated";
        return static_cast<int>(kEnumEndOfList);
    };
    ConfigureInterfaces(1, 0, 0xFFFF, 1, 1, 1);
    EXPECT_EQ(DeviceTable.deviceCount, 3u);
    // Simulated rows carry the simulation's operations whatever type they report.
    EXPECT_EQ(DeviceTable.rows[0].interfaceType, kInterfaceJtag);
    EXPECT_EQ(DeviceTable.rows[0].ops.readReg, SimReadReg);
    EXPECT_EQ(DeviceTable.rows[0].ops.enumerate, SimEnumerate);
}

TEST_F(DeviceTableTest, SimulationFailureEndsTheWholeRun) {
    State().sim = [](int, unsigned index, Found* d) {
        if (index == 1) return static_cast<int>(kEnumFailure);
        *d = {0x10, kInterfaceDiag, 1, 1};
        return static_cast<int>(kEnumDevice);
    };
    ConfigureInterfaces(1, 0, 0, 0, 0, 1);
    EXPECT_EQ(State().Enumerations().size(), 2u);
    EXPECT_EQ(DeviceTable.deviceCount, 1u);
}

TEST_F(DeviceTableTest, SeventyDevicesFillSixtyThreeRows) {
    State().diag = Devices(70, kInterfaceDiag);
    EXPECT_EQ(ModulePhySetConfig(0, 0, 0, 1, 0, 1), 0);
    EXPECT_EQ(State().Enumerations().size(), 71u);  // the run goes on asking after the table is full
    EXPECT_EQ(DeviceTable.deviceCount, 63u);
    EXPECT_EQ(DeviceTable.rows[62].backendHandle, 0x1000u + 62);
    EXPECT_EQ(DeviceTable.rows[63].valid, 0);
    EXPECT_EQ(ModulePhyEnumDevice(62).status, kEnumDevice);
    EXPECT_EQ(ModulePhyEnumDevice(63).status, kEnumEndOfList);
}

TEST_F(DeviceTableTest, ListingGivesTheRowAddressAndItsFields) {
    State().diag = Devices(2, kInterfaceDiag);
    ConfigureInterfaces(0, 0, 0, 1, 0, 1);
    const DeviceListing d = ModulePhyEnumDevice(1);
    EXPECT_EQ(d.status, kEnumDevice);
    EXPECT_EQ(d.deviceHandle, Handle(1));
    EXPECT_EQ(d.interfaceType, kInterfaceDiag);
    EXPECT_EQ(d.interfaceAddress, 2);
    EXPECT_EQ(d.numPorts, 4);
}

TEST_F(DeviceTableTest, SecondRunThatFindsFewerHidesButKeepsTheOldRows) {
    State().diag = Devices(3, kInterfaceDiag);
    ConfigureInterfaces(0, 0, 0, 1, 0, 1);
    const long kept = ModulePhyEnumDevice(2).deviceHandle;
    State().diag = Devices(1, kInterfaceDiag);
    ConfigureInterfaces(0, 0, 0, 1, 0, 1);
    EXPECT_EQ(DeviceTable.deviceCount, 1u);
    EXPECT_EQ(ModulePhyEnumDevice(1).status, kEnumEndOfList);
    EXPECT_EQ(ModulePhyEnumDevice(2).status, kEnumEndOfList);
    EXPECT_EQ(DeviceTable.rows[2].valid, 1);
    // A handle kept from the earlier run still reaches the record stored in its row.
    State().calls.clear();
    int value = 0;
    EXPECT_EQ(ModulePhyReadReg(kept, 0, 1, &value), 0);
    EXPECT_THAT(State().calls, ElementsAre(Call{"DiagReadReg", 0x1002, 0, 1, 0}));
}

TEST_F(DeviceTableTest, DispatchMakesOneCallWithTheRowsHandle) {
    State().lpt = Devices(1, kInterfaceLpt);
    ConfigureInterfaces(0, 0, 1, 0, 0, 1);
    const long h = Handle(0);
    uint8_t buffer[5] = {};
    int value = 0;
    EXPECT_EQ(ModulePhyReadReg(h, 2, 3, &value), 0);
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(ModulePhyWriteReg(h, 2, 3, 0x7ABCD), 0);
    EXPECT_EQ(ModulePhyReadMem(h, 1, 0x20, buffer, 5), 0);
    EXPECT_EQ(ModulePhyWriteMem(h, BroadcastFlag | 1, 0x20, buffer, 0), 0);
    EXPECT_THAT(State().calls, ElementsAre(Enum("LptEnumerate", 1, 0), Enum("LptEnumerate", 1, 1),
                                           Call{"LptReadReg", 0x1000, 2, 3, 0},
                                           Call{"LptWriteReg", 0x1000, 2, 3, 0xABCD},
                                           Call{"LptReadMem", 0x1000, 1, 0x20, 5},
                                           Call{"LptWriteMem", 0x1000, BroadcastFlag | 1, 0x20, 0}));
}

TEST_F(DeviceTableTest, WriteRegPassesOnlyTheLow16Bits) {
    State().lpt = Devices(1, kInterfaceLpt);
    ConfigureInterfaces(0, 0, 1, 0, 0, 1);
    EXPECT_EQ(DeviceWriteReg(&DeviceTable.rows[0], 0, 4, 0xFFFF1234u), 0);
    EXPECT_EQ(State().calls.back(), (Call{"LptWriteReg", 0x1000, 0, 4, 0x1234}));
    EXPECT_EQ(ModulePhyWriteReg(Handle(0), 0, 4, -1), 0);
    EXPECT_EQ(State().calls.back(), (Call{"LptWriteReg", 0x1000, 0, 4, 0xFFFF}));
}

TEST_F(DeviceTableTest, StatusOfTheBackEndComesBackUnchanged) {
    State().lpt = Devices(1, kInterfaceLpt);
    ConfigureInterfaces(0, 0, 1, 0, 0, 1);
    State().status = 1;
    State().readValue = kReadFailedMarker;
    int value = 0;
    EXPECT_EQ(ModulePhyReadReg(Handle(0), 0, 0, &value), 1);
    EXPECT_EQ(value, 0xDEAD);
    EXPECT_EQ(ModulePhyWriteReg(Handle(0), 0, 0, 0), 1);
}

TEST_F(DeviceTableTest, MacRoutinesGoToTheDriverClientWithTheRowsHandle) {
    State().sim = Devices(1, kInterfaceDiag);
    ConfigureInterfaces(1, 0, 0, 0, 0, 1);
    long value = 0;
    EXPECT_EQ(ModuleMacReadReg(Handle(0), 0x40, &value), 0);
    EXPECT_EQ(value, static_cast<long>(static_cast<int32_t>(0x89ABCDEF)));  // bit 31 reads negative
    EXPECT_LT(value, 0);
    EXPECT_EQ(ModuleMacWriteReg(Handle(0), 0x44, static_cast<unsigned long>(-2L)), 0);
    EXPECT_THAT(State().calls, ElementsAre(Enum("SimEnumerate", 0, 0), Enum("SimEnumerate", 0, 1),
                                           Call{"DiagMacReadReg", 0x1000, 0x40, 0, 0},
                                           Call{"DiagMacWriteReg", 0x1000, 0x44, 0xFFFFFFFE, 0}));
}

TEST_F(DeviceTableTest, RawJtagCallsReachTheBackEndWithTheRow) {
    State().jtag = [](int, unsigned index, Found* d) {
        if (index != 0) return static_cast<int>(kEnumEndOfList);
        *d = {0x5000, kInterfaceJtag, 1, 8};
        return static_cast<int>(kEnumDevice);
    };
    ConfigureInterfaces(0, 0, 0, 0, 1, 1);
    uint8_t tdi[2] = {}, tdo[3] = {};
    EXPECT_EQ(ModulePhyJtagReset(Handle(0)), 0);
    EXPECT_EQ(ModulePhyJtagIR(Handle(0), tdi, 2, 11, tdo, 3), 0);
    EXPECT_EQ(ModulePhyJtagDR(Handle(0), tdi, 2, 16, tdo, 3, 50), 0);
    EXPECT_EQ(State().calls[2], (Call{"JtagRawReset", 0x5000}));
    EXPECT_EQ(State().calls[3], (Call{"JtagRawIr", 0x5000, 2, 11, 3}));
    EXPECT_EQ(State().calls[4], (Call{"JtagRawDr", 0x5000, 2, 16, 50}));
}

TEST_F(DeviceTableTest, PortMapComesFromLptInit) {
    EXPECT_EQ(ModuleGetLptPortMap(), 0x5);
    EXPECT_THAT(State().calls, ElementsAre(Call{"LptInit"}));
}

// Handles that no listing returned: nothing is called through them.
TEST_F(DeviceTableTest, HandlesThatDesignateNoFilledRowAreRefused) {
    State().lpt = Devices(2, kInterfaceLpt);
    ConfigureInterfaces(0, 0, 1, 0, 0, 1);
    State().calls.clear();
    const long row0 = Handle(0);
    const long refused[] = {0, -1, 1, LONG_MAX, LONG_MIN, row0 + 1, row0 - 1,
                            row0 - static_cast<long>(sizeof(DeviceEntry)), Handle(2), Handle(63),
                            row0 + static_cast<long>(kDeviceTableRows * sizeof(DeviceEntry))};
    for (long h : refused) {
        SCOPED_TRACE(h);
        int value = 0;
        long mac = 0;
        uint8_t buffer[4] = {1, 2, 3, 4};
        EXPECT_EQ(ModulePhyReadReg(h, 0, 0, &value), 1);
        EXPECT_EQ(value, 0xDEAD);
        EXPECT_EQ(ModulePhyWriteReg(h, 0, 0, 0), 1);
        EXPECT_EQ(ModulePhyReadMem(h, 0, 0, buffer, 4), 1);
        EXPECT_EQ(ModulePhyWriteMem(h, 0, 0, buffer, 4), 1);
        EXPECT_EQ(ModuleMacReadReg(h, 0, &mac), 1);
        EXPECT_EQ(mac, 0xDEAD);
        EXPECT_EQ(ModuleMacWriteReg(h, 0, 0), 1);
        // Not a JTAG device, as for a row of another type: 1 is a poll's error.
        EXPECT_EQ(ModulePhyJtagReset(h), -1);
        EXPECT_EQ(ModulePhyJtagIR(h, buffer, 4, 8, buffer, 4), -1);
        EXPECT_EQ(ModulePhyJtagDR(h, buffer, 4, 8, buffer, 4, 0), -1);
        EXPECT_THAT(buffer, ElementsAre(1, 2, 3, 4));
    }
    EXPECT_THAT(State().calls, IsEmpty());
}

TEST_F(DeviceTableTest, ClearingTheTableAtLoadRefusesEveryOldHandle) {
    State().lpt = Devices(1, kInterfaceLpt);
    ConfigureInterfaces(0, 0, 1, 0, 0, 1);
    ClearDeviceTable();
    State().calls.clear();
    int value = 0;
    EXPECT_EQ(ModulePhyReadReg(Handle(0), 0, 0, &value), 1);
    EXPECT_THAT(State().calls, IsEmpty());
}

}  // namespace
