// The driver client end to end over its Linux transport: from the
// configuration run through the device table to the MII requests an
// emulated kernel receives.
#include "emu/mii/emu_net_kernel.h"
#include "mii_driver/mii_driver.h"
#include "module/entry_points.h"

#include "diag/diag_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <linux/sockios.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int kBroadcast = 0x40000000;

class MiiDriverTest : public ::testing::Test {
protected:
    // Loopback and a virtual interface with no MII, then two NICs: eth0's PHY
    // at address 1, served by the kernel's PHY library; eth1's at 3, by a
    // driver with its own MII request (e1000).
    void AddHost() {
        kernel.AddInterface("lo").hasMii = false;
        emu::KernelInterface& eth0 = kernel.AddInterface("eth0");
        eth0.phyLibrary = true;
        eth0.driver = "r8169";
        eth0.phyId = 1;
        eth0.bus[1].regs[1] = 0x796D;
        eth0.bus[1].regs[2] = 0x0141;
        eth0.bus[3].regs[2] = 0x0333;  // a second PHY on eth0's bus
        kernel.AddInterface("veth0").hasMii = false;
        emu::KernelInterface& eth1 = kernel.AddInterface("eth1");
        eth1.phyId = 3;
        eth1.bus[3].regs[1] = 0x7949;
        eth1.bus[3].regs[2] = 0x0022;
    }

    std::vector<DeviceListing> Configure() {
        EXPECT_EQ(ModulePhySetConfig(0, 0, 0, 1, 0, 1), 0);
        std::vector<DeviceListing> rows;
        for (int i = 0;; ++i) {
            DeviceListing listing = ModulePhyEnumDevice(i);
            if (listing.status != 0) return rows;
            rows.push_back(listing);
        }
    }

    std::string Reason(const std::string& name) const {
        for (size_t i = 0; i < MiiDriverNoteCount(); ++i)
            if (MiiDriverNote(i)->name == name) return MiiDriverNote(i)->reason;
        return "(not asked)";
    }

    // The MII requests sent since the configuration run.
    std::vector<emu::KernelMiiCall> SentSince(size_t from) const {
        return {kernel.calls.begin() + static_cast<long>(from), kernel.calls.end()};
    }

    emu::NetKernelEmu& kernel = emu::NetKernel();
};

TEST_F(MiiDriverTest, EachInterfaceWithAPhyIsOnePort) {
    AddHost();
    const std::vector<DeviceListing> rows = Configure();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].interfaceType, 2);
    EXPECT_EQ(rows[0].interfaceAddress, 2);  // eth0's index
    EXPECT_EQ(rows[0].numPorts, 1);
    EXPECT_EQ(rows[1].interfaceAddress, 4);  // eth1's
    EXPECT_EQ(rows[1].numPorts, 1);

    ASSERT_EQ(MiiDriverNoteCount(), 4u);
    EXPECT_FALSE(MiiDriverNote(0)->listed);
    EXPECT_STREQ(MiiDriverNote(0)->reason, "");  // loopback has no MII: nothing to explain
    EXPECT_TRUE(MiiDriverNote(1)->listed);
    EXPECT_TRUE(MiiDriverNote(3)->listed);
    EXPECT_EQ(kernel.OpenSockets(), 1);
    EXPECT_EQ(kernel.OpenLists(), 0);

    // A later run lists the same rows without asking the kernel again.
    const size_t asked = kernel.calls.size();
    EXPECT_EQ(Configure().size(), 2u);
    EXPECT_EQ(kernel.calls.size(), asked);
}

TEST_F(MiiDriverTest, RegisterRequestsAreOneMiiRequestAtThePhyPlusThePort) {
    AddHost();
    const std::vector<DeviceListing> rows = Configure();
    ASSERT_EQ(rows.size(), 2u);
    const size_t from = kernel.calls.size();

    int value = 0;
    EXPECT_EQ(ModulePhyReadReg(rows[1].deviceHandle, 0, 2, &value), 0);
    EXPECT_EQ(value, 0x0022);
    EXPECT_EQ(ModulePhyReadReg(rows[0].deviceHandle, 2, 2, &value), 0);  // eth0's PHY at 1, port 2
    EXPECT_EQ(value, 0x0333);
    EXPECT_EQ(ModulePhyWriteReg(rows[0].deviceHandle, kBroadcast, 4, 0x01E1), 0);
    EXPECT_EQ(kernel.Find("eth0")->bus.at(1).regs[4], 0x01E1);

    const std::vector<emu::KernelMiiCall> sent = SentSince(from);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].name, "eth1");
    EXPECT_EQ(sent[0].request, static_cast<unsigned long>(SIOCGMIIREG));
    EXPECT_EQ(sent[0].phyId, 3);
    EXPECT_EQ(sent[1].name, "eth0");
    EXPECT_EQ(sent[1].phyId, 3);
    EXPECT_EQ(sent[2].request, static_cast<unsigned long>(SIOCSMIIREG));
    EXPECT_EQ(sent[2].phyId, 1);  // the broadcast reaches the port's one PHY
    EXPECT_EQ(sent[2].reg, 4);
    EXPECT_EQ(sent[2].valueIn, 0x01E1);
}

// Requests the driver refuses without asking the kernel: status 1, and for
// reads the client's failure marker.
TEST_F(MiiDriverTest, RequestsPastTheBusOrOfTheMacAreRefusedUnsent) {
    AddHost();
    const std::vector<DeviceListing> rows = Configure();
    ASSERT_EQ(rows.size(), 2u);
    const long eth1 = rows[1].deviceHandle;
    const size_t from = kernel.calls.size();

    int value = 0;
    EXPECT_EQ(ModulePhyReadReg(eth1, 29, 2, &value), 1);  // PHY 3 + 29 is past address 31
    EXPECT_EQ(value, 0xDEAD);
    EXPECT_EQ(ModulePhyReadReg(eth1, 0, 32, &value), 1);  // would alias register 0 in clause 22
    EXPECT_EQ(ModulePhyWriteReg(eth1, 0x00010000, 0, 0), 1);  // an MMD without the clause-45 bit
    long mac = 0;
    EXPECT_EQ(ModuleMacReadReg(eth1, 0x10, &mac), 1);
    EXPECT_EQ(mac, 0xDEAD);
    EXPECT_EQ(ModuleMacWriteReg(eth1, 0x10, 1), 1);
    EXPECT_THAT(SentSince(from), IsEmpty());
}

TEST_F(MiiDriverTest, TheClause45BitAddressesAnMmdThroughTheSameRequests) {
    AddHost();
    kernel.Find("eth1")->phyLibrary = true;
    kernel.AddInterface("eth2");  // listed below eth1, to show the row is found by its port id
    const std::vector<DeviceListing> rows = Configure();
    ASSERT_EQ(rows.size(), 2u);
    emu::KernelPhy& phy = kernel.Find("eth1")->bus.at(3);
    phy.clause45[{7, 0x0010}] = 0x1234;
    const size_t from = kernel.calls.size();

    const int mmd7 = static_cast<int>(kDiagPortClause45 | 7u << kDiagPortMmdShift);
    int value = 0;
    EXPECT_EQ(ModulePhyReadReg(rows[1].deviceHandle, mmd7, 0x0010, &value), 0);
    EXPECT_EQ(value, 0x1234);
    EXPECT_EQ(ModulePhyWriteReg(rows[1].deviceHandle, mmd7, 0x8001, 0x00AA), 0);
    EXPECT_EQ((phy.clause45[{7, 0x8001}]), 0x00AA);

    const std::vector<emu::KernelMiiCall> sent = SentSince(from);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].phyId, 0x8000 | 3 << 5 | 7);
    EXPECT_EQ(sent[0].reg, 0x0010);
    EXPECT_EQ(sent[1].reg, 0x8001);
}

TEST_F(MiiDriverTest, MemoryGoesThroughTheWindowOfRegisters22_30_29) {
    AddHost();
    const std::vector<DeviceListing> rows = Configure();
    ASSERT_EQ(rows.size(), 2u);
    emu::KernelPhy& phy = kernel.Find("eth0")->bus.at(1);
    phy.regs[22] = 0x0102;  // mode 10 with another bit set: both restored after

    // More than one 128-byte chunk of the client's write.
    std::vector<uint8_t> data(200);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
    const size_t from = kernel.calls.size();
    EXPECT_EQ(ModulePhyWriteMem(rows[0].deviceHandle, 0, 0x11F00, data.data(), static_cast<int>(data.size())), 0);
    // One pass: read 22, write 22, write 30, the bytes, restore 22.
    EXPECT_EQ(SentSince(from).size(), 200u + 4);
    EXPECT_EQ(phy.memory[0x1F00], 1);  // the address's low 16 bits
    EXPECT_EQ(phy.memory[0x1F00 + 199], static_cast<uint8_t>(199 * 7 + 1));
    EXPECT_EQ(phy.regs[22], 0x0102);

    std::vector<uint8_t> back(200);
    EXPECT_EQ(ModulePhyReadMem(rows[0].deviceHandle, 0, 0x1F00, back.data(), static_cast<int>(back.size())), 0);
    EXPECT_EQ(back, data);
    EXPECT_EQ(phy.regs[22], 0x0102);
    for (const emu::KernelMiiCall& call : SentSince(from)) EXPECT_EQ(call.name, "eth0");
}

// A failure at any one MII request of a memory transfer fails the transfer;
// the window is left as the memory-window code leaves it, and nothing else
// breaks: the next transfer succeeds.
TEST_F(MiiDriverTest, AFailedRequestAnywhereInATransferFailsIt) {
    AddHost();
    const std::vector<DeviceListing> rows = Configure();
    ASSERT_EQ(rows.size(), 2u);
    const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    constexpr long kRequests = 6 + 4;
    for (long k = 1; k <= kRequests + 1; ++k) {
        SCOPED_TRACE(k);
        kernel.miiRequests.FailCall(k);
        EXPECT_EQ(ModulePhyWriteMem(rows[1].deviceHandle, 0, 0x40, data, 6), k <= kRequests ? 1 : 0);
        kernel.miiRequests.FailCall(k);
        uint8_t back[6] = {};
        EXPECT_EQ(ModulePhyReadMem(rows[1].deviceHandle, 0, 0x40, back, 6), k <= kRequests ? 1 : 0);
    }
    kernel.miiRequests.Reset();
    uint8_t back[6] = {};
    EXPECT_EQ(ModulePhyReadMem(rows[1].deviceHandle, 0, 0x40, back, 6), 0);
    EXPECT_THAT(back, ::testing::ElementsAreArray(data));
}

struct ScanCase {
    const char* what;
    int queryErrno;
    int registerErrno;
    uint16_t phyId;  // what the query answers; eth0 has a PHY at 1 only
    bool capNetAdmin;
    const char* reason;
};

void PrintTo(const ScanCase& c, std::ostream* out) { *out << c.what; }

class MiiScanTest : public MiiDriverTest, public ::testing::WithParamInterface<ScanCase> {};

// An interface that can't be used is passed over, with the reason kept; when
// none is left the device object does not open and nothing is held.
TEST_P(MiiScanTest, AnInterfaceThatCannotBeUsedIsNotListed) {
    const ScanCase& c = GetParam();
    kernel.AddInterface("lo").hasMii = false;
    emu::KernelInterface& eth0 = kernel.AddInterface("eth0");
    eth0.phyId = c.phyId;
    eth0.queryErrno = c.queryErrno;
    eth0.registerErrno = c.registerErrno;
    eth0.bus[1].regs[1] = 0x796D;
    kernel.capNetAdmin = c.capNetAdmin;

    EXPECT_THAT(Configure(), IsEmpty());
    EXPECT_EQ(Reason("eth0"), c.reason);
    EXPECT_EQ(kernel.OpenSockets(), 0);
    EXPECT_EQ(kernel.OpenLists(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MiiScanTest,
    ::testing::Values(
        ScanCase{"NoCapability", 0, 0, 1, false, "no permission to query eth0's PHY (needs CAP_NET_ADMIN)"},
        ScanCase{"RegisterReadNeedsTheCapability", 0, EPERM, 1, true,
                 "no permission to query eth0's PHY (needs CAP_NET_ADMIN)"},
        ScanCase{"NoMiiSupport", EOPNOTSUPP, 0, 1, true, ""},
        ScanCase{"Busy", EBUSY, 0, 1, true, "eth0's PHY is busy (its driver holds it)"},
        ScanCase{"Vanished", 0, ENODEV, 1, true, "eth0 or its PHY went away while it was asked"},
        ScanCase{"OtherRefusal", 0, EIO, 1, true, "eth0 refused the MII requests"},
        ScanCase{"NoPhyAtTheAddress", 0, 0, 5, true, "no PHY answered at address 5 on eth0's bus"}),
    [](const ::testing::TestParamInfo<ScanCase>& param) { return std::string(param.param.what); });

TEST_F(MiiDriverTest, OneUnusableInterfaceLeavesTheOthersListed) {
    AddHost();
    kernel.Find("eth0")->queryErrno = EBUSY;
    const std::vector<DeviceListing> rows = Configure();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].interfaceAddress, 4);
    EXPECT_EQ(Reason("eth0"), "eth0's PHY is busy (its driver holds it)");
}

// A driver with its own MII request ignores phy_id and masks the register:
// a clause-45 request or another port would silently reach its one PHY's
// clause-22 registers, so the row refuses them unsent, and says so.
TEST_F(MiiDriverTest, ARowWithoutThePhyLibraryRefusesClause45AndOtherPorts) {
    AddHost();
    const std::vector<DeviceListing> rows = Configure();
    ASSERT_EQ(rows.size(), 2u);
    const long eth1 = rows[1].deviceHandle;
    const size_t from = kernel.calls.size();
    const int mmd1 = static_cast<int>(kDiagPortClause45 | 1u << kDiagPortMmdShift);
    int value = 0;
    EXPECT_EQ(ModulePhyReadReg(eth1, mmd1, 0, &value), 1);
    EXPECT_EQ(ModulePhyWriteReg(eth1, static_cast<int>(kDiagPortClause45 | 7u << kDiagPortMmdShift), 4, 0), 1);
    EXPECT_EQ(ModulePhyReadReg(eth1, 1, 2, &value), 1);
    EXPECT_THAT(SentSince(from), IsEmpty());
    EXPECT_EQ(ModulePhyReadReg(eth1, 0, 2, &value), 0);
    EXPECT_EQ(value, 0x0022);
    EXPECT_EQ(kernel.Find("eth1")->bus.at(3).regs[4], 0) << "no clause-22 namesake was written";

    // What each listed row is, bound to its device row.
    ASSERT_EQ(ModuleAccessNoteCount(), 2u);
    EXPECT_STREQ(ModuleAccessNoteAt(0)->transport, "diag");
    EXPECT_STREQ(ModuleAccessNoteAt(0)->subject, "eth0");
    EXPECT_EQ(ModuleAccessNoteAt(0)->device, 0);
    EXPECT_THAT(ModuleAccessNoteAt(0)->text, ::testing::HasSubstr("eth0 (driver r8169): the kernel's PHY library"));
    EXPECT_EQ(ModuleAccessNoteAt(1)->device, 1);
    EXPECT_THAT(ModuleAccessNoteAt(1)->text,
                ::testing::HasSubstr("eth1 (driver e1000): its driver answers its own PHY (address 3) alone"));
}

// The emulated drivers answer as the real ones: e1000's handler reads its
// PHY's register (reg_num & 0x1F) whatever phy_id says.
TEST_F(MiiDriverTest, TheEmulatedOwnHandlerIgnoresPhyIdAndMasksTheRegister) {
    AddHost();
    ASSERT_EQ(Configure().size(), 2u);
    const int channel = platform::OpenMiiChannel();
    uint16_t value = 0;
    EXPECT_EQ(platform::ReadMii(channel, "eth1", platform::MiiClause45Id(3, 1), 0x20 | 2, &value),
              platform::MiiResult::kOk);
    EXPECT_EQ(value, 0x0022);
    EXPECT_EQ(platform::WriteMii(channel, "eth1", 7, 0x24, 1), platform::MiiResult::kFailed);  // EFAULT
    platform::CloseMiiChannel(channel);
}

// A row follows its interface's index: after a rename its requests still
// reach that interface, and a PHY-library interface that is down is said
// to be down, not gone.
TEST_F(MiiDriverTest, RowsFollowTheInterfaceIndexAndADownInterfaceIsSaidDown) {
    AddHost();
    emu::KernelInterface& eth2 = kernel.AddInterface("eth2");
    eth2.phyLibrary = true;
    eth2.up = false;
    eth2.phyId = 1;
    eth2.bus[1].regs[1] = 0x7949;
    const std::vector<DeviceListing> rows = Configure();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Reason("eth2"), "eth2 is down: ip link set eth2 up");
    kernel.Find("eth0")->name = "eth9";
    kernel.Find("eth1")->name = "eth0";
    int value = 0;
    EXPECT_EQ(ModulePhyReadReg(rows[1].deviceHandle, 0, 2, &value), 0);
    EXPECT_EQ(value, 0x0022) << "the row of eth1, now named eth0";
    EXPECT_EQ(kernel.calls.back().name, "eth0");
}

// Every interface is asked, however many the host has.
TEST_F(MiiDriverTest, EveryInterfaceIsAsked) {
    for (int i = 0; i < 140; ++i) kernel.AddInterface("veth" + std::to_string(i)).hasMii = false;
    emu::KernelInterface& last = kernel.AddInterface("eth0");
    last.phyId = 1;
    last.bus[1].regs[1] = 0x796D;
    EXPECT_EQ(Configure().size(), 1u);
    EXPECT_EQ(MiiDriverNoteCount(), 141u);
}

TEST_F(MiiDriverTest, APhyThatVanishesFailsItsRequests) {
    AddHost();
    const std::vector<DeviceListing> rows = Configure();
    ASSERT_EQ(rows.size(), 2u);
    kernel.Find("eth0")->gone = true;

    int value = 0;
    EXPECT_EQ(ModulePhyReadReg(rows[0].deviceHandle, 0, 2, &value), 1);
    EXPECT_EQ(value, 0xDEAD);
    EXPECT_EQ(ModulePhyWriteReg(rows[0].deviceHandle, 0, 0, 0x8000), 1);
    uint8_t buffer[4] = {9, 9, 9, 9};
    EXPECT_EQ(ModulePhyReadMem(rows[0].deviceHandle, 0, 0, buffer, 4), 1);
    EXPECT_EQ(buffer[0], 9);
    // The other interface goes on answering.
    EXPECT_EQ(ModulePhyReadReg(rows[1].deviceHandle, 0, 2, &value), 0);
    EXPECT_EQ(value, 0x0022);
}

TEST_F(MiiDriverTest, NoSocketOpensNothing) {
    AddHost();
    kernel.sockets.FailCall(1);
    EXPECT_THAT(Configure(), IsEmpty());
    EXPECT_TRUE(kernel.calls.empty());
    EXPECT_EQ(kernel.OpenSockets(), 0);
}

TEST_F(MiiDriverTest, NoInterfaceListOpensNothingAndClosesTheSocket) {
    AddHost();
    kernel.listFails = true;
    EXPECT_THAT(Configure(), IsEmpty());
    EXPECT_EQ(kernel.OpenSockets(), 0);
}

TEST_F(MiiDriverTest, TheCloseAtUnloadClosesTheSocket) {
    AddHost();
    ASSERT_EQ(Configure().size(), 2u);
    EXPECT_EQ(kernel.OpenSockets(), 1);
    DiagCloseAll();
    EXPECT_EQ(kernel.OpenSockets(), 0);
    int value = 0;
    EXPECT_EQ(ModulePhyReadReg(0, 0, 2, &value), 1);
}

}  // namespace
