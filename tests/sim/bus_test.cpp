// The simulated bus on its own: identification, the scan and its instance
// counters, the cursor and the address arithmetic.
#include "contract/backend.h"
#include "contract/phy_id.h"
#include "emu/phy/register_phy.h"
#include "sim/chips.h"
#include "sim/multi_port_chips.h"
#include "sim/phy_bus.h"
#include "tests/sim/traffic_draws.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives PhyBus directly: ports are attached at addresses, ScanBus reads their identities into
// device records, NextDevice hands those records out one by one, and ResolveAddress turns a
// record's handle and a port number into a bus address. RegisterPhy objects count their reads,
// which shows what a scan left untouched. The Id helper puts the vendor's low bits above a six-bit
// model and a four-bit revision, so 0x09F means model 9, revision 15.
constexpr uint16_t Id(uint16_t modelAndRevision) {
    return static_cast<uint16_t>((VendorIdLow << 10) | modelAndRevision);
}

struct Listed {
    BackendHandle handle;
    int type, address, ports;
};

// Reads from the cursor to the end of the list, so a second call without a new ScanBus returns
// nothing. A scan puts the cursor back at the first record.
std::vector<Listed> Drain(PhyBus& bus) {
    std::vector<Listed> out;
    Listed l{};
    while (bus.NextDevice(&l.handle, &l.type, &l.address, &l.ports)) out.push_back(l);
    return out;
}

TEST(PhyBusTest, EmptyAndOutOfRangeAddressesReadIdleAndIgnoreWrites) {
    PhyBus bus;
    SolenPort solen;
    bus.Attach(0, &solen);
    bus.Attach(32, &solen);  // ignored
    bus.Attach(-1, &solen);
    // Addresses 1 and 31 are on the bus but empty; the other four lie outside it. Had the
    // attachments at 32 or -1 been stored, register 2 would read as the vendor identifier there.
    for (int address : {1, 31, 32, -1, INT_MIN, INT_MAX}) {
        EXPECT_EQ(bus.ReadReg(address, 2), 0xFFFF) << address;
        bus.WriteReg(address, 0, 0x8000);
        const PhyBus::Identity id = bus.Identify(address);
        EXPECT_FALSE(id.present);
        // An absent port gives model 0 and revision 0, not the 0x3F and 0xF that decoding an idle
        // 0xFFFF would give.
        EXPECT_EQ(id.model, 0);
        EXPECT_EQ(id.revision, 0);
    }
    EXPECT_EQ(bus.ReadReg(0, 2), VendorIdHigh);
}

TEST(PhyBusTest, IdentifyReadsRegisters2And3AndDecodesModelAndRevision) {
    PhyBus bus;
    emu::RegisterPhy phy(0x0000, 0xFFFF);  // no vendor test: any identifier is decoded
    bus.Attach(9, &phy);
    const PhyBus::Identity id = bus.Identify(9);
    EXPECT_TRUE(id.present);
    // Register 3 is 0xFFFF: bits 9 to 4 give the model 0x3F, bits 3 to 0 the revision 0xF.
    EXPECT_EQ(id.model, 0x3F);
    EXPECT_EQ(id.revision, 0xF);
    EXPECT_EQ(phy.reads, 2u);
}

TEST(PhyBusTest, DetachLeavesAnotherPortsSlotAlone) {
    PhyBus bus;
    SolenPort a, b;
    bus.Attach(3, &a);
    // Detach compares the port as well as the address. Port b is not the one at address 3, so a
    // stays attached.
    bus.Detach(3, &b);
    EXPECT_EQ(bus.ReadReg(3, 2), VendorIdHigh);
    bus.Detach(3, &a);
    EXPECT_EQ(bus.ReadReg(3, 2), 0xFFFF);
}

// What the scan makes of each identity, and which addresses it skips unread.
TEST(ScanBusTest, RecordsKnownChipsAndSkipsTheRest) {
    PhyBus bus;
    std::vector<std::unique_ptr<emu::RegisterPhy>> phys;
    auto put = [&](int address, uint16_t id2) {
        phys.emplace_back(new emu::RegisterPhy(VendorIdHigh, Id(id2)));
        bus.Attach(address, phys.back().get());
        return phys.back().get();
    };
    put(0, 0x050);                       // model 5: unknown
    put(1, 0x093);                       // model 9 revision 3: neither Mirel nor Octen
    put(2, 0x087);                       // model 8, any revision: a Quarn
    emu::RegisterPhy* q1 = put(3, 0x071);  // inside the Quarn: never read
    emu::RegisterPhy* q3 = put(5, 0x071);
    put(6, 0x07A);                       // model 7, any revision: a Solen
    put(7, 0x09F);                       // an Octen
    // Address 14 is the Octen's last port, 7 + 7. It carries a Mirel's identity, so a scan that
    // stepped too short would list a fifth device.
    emu::RegisterPhy* o7 = put(14, 0x090);
    put(15, 0x090);                      // a Mirel
    bus.ScanBus();
    const std::vector<Listed> rows = Drain(bus);
    ASSERT_EQ(rows.size(), 4u);
    const SimDeviceRecord* rec = bus.Records();
    // The values are port count, base address, interface type and interface address. The Solen and
    // the Mirel both get type 2, address 1, so that pair alone does not tell two devices apart.
    const SimDeviceRecord expected[] = {{4, 2, 0, 1}, {1, 6, 2, 1}, {8, 7, 3, 1}, {1, 15, 2, 1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(rec[i].portCount, expected[i].portCount) << i;
        EXPECT_EQ(rec[i].baseAddress, expected[i].baseAddress) << i;
        EXPECT_EQ(rec[i].interfaceType, expected[i].interfaceType) << i;
        EXPECT_EQ(rec[i].interfaceAddress, expected[i].interfaceAddress) << i;
        // The handle is the address of the record itself, so it is good only while the bus and its
        // records exist.
        EXPECT_EQ(rows[i].handle, reinterpret_cast<BackendHandle>(&rec[i]));
        EXPECT_EQ(rows[i].ports, expected[i].portCount);
        EXPECT_EQ(rows[i].type, expected[i].interfaceType);
        EXPECT_EQ(rows[i].address, expected[i].interfaceAddress);
    }
    // A record with port count 0 follows the last device.
    EXPECT_EQ(rec[4].portCount, 0);
    EXPECT_EQ(q1->reads, 0u);
    EXPECT_EQ(q3->reads, 0u);
    EXPECT_EQ(o7->reads, 0u);
}

TEST(ScanBusTest, InstanceCountersContinueFromScanToScan) {
    PhyBus bus;
    MirelPort m0, m1, m2;
    SolenPort s0;
    bus.Attach(0, &m0);
    bus.Attach(1, &s0);
    bus.Attach(2, &m1);
    bus.Attach(3, &m2);
    struct Row { int type, address; };
    // Mirels and Solens are numbered apart. The first Mirel listed on a bus gets type 2 and later
    // ones type 1, while their numbers run on: m0 is type 2, address 1 in the first scan and type
    // 1, address 4 in the second. The Solen keeps type 2 and goes from 1 to 2.
    const Row first[] = {{2, 1}, {2, 1}, {1, 2}, {1, 3}};
    const Row second[] = {{1, 4}, {2, 2}, {1, 5}, {1, 6}};
    for (const Row* expected : {first, second}) {
        bus.ScanBus();
        const std::vector<Listed> rows = Drain(bus);
        ASSERT_EQ(rows.size(), 4u);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(rows[i].type, expected[i].type) << i;
            EXPECT_EQ(rows[i].address, expected[i].address) << i;
        }
    }
}

TEST(ScanBusTest, RescanEmptiesTheRecordsItNoLongerFills) {
    PhyBus bus;
    SolenPort a, b;
    bus.Attach(0, &a);
    bus.Attach(1, &b);
    bus.ScanBus();
    ASSERT_EQ(Drain(bus).size(), 2u);
    bus.Detach(1, &b);
    bus.ScanBus();
    EXPECT_EQ(Drain(bus).size(), 1u);
    EXPECT_EQ(bus.Records()[1].portCount, 0);
}

TEST(ScanBusTest, FullListEndsAfterItsLastRecord) {
    PhyBus bus;
    std::vector<std::unique_ptr<emu::RegisterPhy>> phys;
    // A one-port chip at each address gives the longest possible list, 32 records, so the walk has
    // to stop at the right place with every address in use.
    for (int a = 0; a < PhyBus::kAddressCount; ++a) {
        phys.emplace_back(new emu::RegisterPhy(VendorIdHigh, Id(0x071)));
        bus.Attach(a, phys.back().get());
    }
    bus.ScanBus();
    const std::vector<Listed> rows = Drain(bus);
    ASSERT_EQ(rows.size(), 32u);
    EXPECT_EQ(rows[31].address, 32);  // the Solen counter
    // Asked again after the end, it still reports the end and writes nothing.
    Listed l{7, 7, 7, 7};
    EXPECT_FALSE(bus.NextDevice(&l.handle, &l.type, &l.address, &l.ports));
    EXPECT_EQ(l.handle, 7u);
    EXPECT_EQ(l.type, 7);
}

TEST(ScanBusTest, NothingListedBeforeTheFirstScan) {
    PhyBus bus;
    SolenPort solen;
    bus.Attach(0, &solen);
    // The sevens are markers: a failed call must leave all four outputs as they were.
    Listed l{7, 7, 7, 7};
    EXPECT_FALSE(bus.NextDevice(&l.handle, &l.type, &l.address, &l.ports));
    EXPECT_EQ(l.handle, 7u);
    EXPECT_EQ(l.ports, 7);
}

// The scan's reads are ordinary accesses: two traffic steps of a counting port.
TEST(ScanBusTest, ScanStepsACountingPortTwice) {
    PhyBus bus;
    SolenPort solen;
    bus.Attach(0, &solen);
    // Seed before the write to register 26, because that write already takes d[0]. The scan's
    // reads of registers 2 and 3 then take d[1] and d[2].
    const auto d = simtest::SeedAndPeek(31, 3);
    solen.WriteReg(26, 0x8000);
    bus.ScanBus();
    EXPECT_EQ(solen.receivedCount, d[0] + d[1] + d[2]);
}

struct AddressCase {
    int base, port;
    int address;  // PhyBus::kNoAddress outside the bus
};

class ResolveAddressTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ResolveAddressTest, AddsThePortToTheBase) {
    // The record claims one port, yet base 5 with port 7 still resolves to 12: the port count is
    // not checked. A true result does not mean the address is on the bus, so a caller must also
    // compare it with kNoAddress.
    const SimDeviceRecord record{1, GetParam().base, 2, 1};
    int address = 1234;
    ASSERT_TRUE(PhyBus::ResolveAddress(reinterpret_cast<BackendHandle>(&record), GetParam().port, &address));
    EXPECT_EQ(address, GetParam().address);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResolveAddressTest,
    ::testing::Values(AddressCase{5, 0, 5}, AddressCase{5, 7, 12}, AddressCase{5, 8, 13},  // beyond the ports
                      AddressCase{4, 1, 5}, AddressCase{15, -1, 14}, AddressCase{0, 31, 31},
                      AddressCase{0, 32, PhyBus::kNoAddress}, AddressCase{0, -1, PhyBus::kNoAddress},
                      AddressCase{5, BroadcastFlag, PhyBus::kNoAddress},
                      AddressCase{5, BroadcastFlag | 1, PhyBus::kNoAddress},
                      AddressCase{31, INT_MAX, PhyBus::kNoAddress}, AddressCase{0, INT_MIN, PhyBus::kNoAddress}),
    [](const ::testing::TestParamInfo<AddressCase>& p) {
        // Widened first, because negating INT_MIN would overflow an int. The sign is spelled out
        // since a test name may hold only letters, digits and underscores.
        const long long port = p.param.port;
        return "base" + std::to_string(p.param.base) + "_port" + (port < 0 ? "minus" + std::to_string(-port)
                                                                            : std::to_string(port));
    });

TEST(ResolveAddressNullTest, NullHandleFails) {
    int address = 1234;
    // Only the missing record makes the call fail; a port outside the bus succeeds with
    // kNoAddress.
    EXPECT_FALSE(PhyBus::ResolveAddress(0, 0, &address));
}

}  // namespace
