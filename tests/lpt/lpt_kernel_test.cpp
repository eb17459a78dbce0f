// The parallel-port back end through the kernel's parallel-port devices
// (Linux's ppdev) over the emulated kernel: when ports are claimed and given
// back, the one request each register access becomes, and the devices and
// claims that are passed over. (Every other case of the back end runs on
// this path too, under the CTest prefix "ppdev.".)
#include "contract/phy_id.h"
#include "emu/phy/register_phy.h"
#include "lpt/kernel_port_access.h"
#include "lpt/lpt_line.h"
#include "lpt_fixture.h"
#include "platform/linux/ppdev_system.h"

#include <linux/parport.h>
#include <sys/ioctl.h>
#include <linux/ppdev.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace {

using lpttest::AddLpt1;
using lpttest::Row;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr uint16_t kLpt2Base = 0x278;

std::unique_ptr<emu::RegisterPhy> OnePortPhy() {
    return std::make_unique<emu::RegisterPhy>(VendorIdHigh, static_cast<uint16_t>(VendorIdLow << 10 | 9 << 4));
}

class Kernel : public ::testing::Test {
protected:
    Kernel() { lpt_.kernelDevices = true; }
    std::vector<std::string>& Requests() { return lpt_.kernel.requests; }
    emu::EmuLpt& lpt_ = emu::Lpt();
};

// Claimed by the run that enables the port, exclusively; given back when a
// later run leaves it out or at unload; raw port I/O never asked for.
TEST_F(Kernel, PortIsClaimedByTheRunThatUsesItAndReleasedWhenARunDropsIt) {
    AddLpt1();
    lpt_.AddPort("LPT2", kLpt2Base, emu::Cable::Default);
    EXPECT_EQ(LptInit(), 0x3u);
    EXPECT_EQ(lpt_.kernel.opens, 2u) << "each device opened once to see that it may be";
    EXPECT_EQ(lpt_.kernel.openNow, 0) << "listing claims nothing";
    EXPECT_THAT(Requests(), IsEmpty());

    const struct {
        int simulation;
        uint32_t mask;
        unsigned claims, releases;
        int openNow;
    } runs[] = {
        {0, 0x1, 1, 0, 1},  // LPT1 claimed
        {0, 0x1, 1, 0, 1},  // kept, not claimed again
        {0, 0x2, 2, 1, 1},  // LPT1 given back, LPT2 claimed
        {1, 0x3, 2, 2, 0},  // the simulation alone: everything given back
        {0, 0x3, 4, 2, 2},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE("run with mask " + std::to_string(r.mask) + (r.simulation ? " and the simulation" : ""));
        ConfigureInterfaces(r.simulation, 0, r.mask, 0, 0, 1);
        EXPECT_EQ(lpt_.kernel.claims, r.claims);
        EXPECT_EQ(lpt_.kernel.releases, r.releases);
        EXPECT_EQ(lpt_.kernel.openNow, r.openNow);
    }
    EXPECT_THAT(std::vector<std::string>(Requests().begin(), Requests().begin() + 2), ElementsAre("EXCL", "CLAIM"));
    LptReleasePortAccess();
    EXPECT_EQ(lpt_.kernel.releases, 4u);
    EXPECT_EQ(lpt_.kernel.openNow, 0);
    EXPECT_EQ(lpt_.enableCalls, 0u);
    EXPECT_EQ(lpt_.strayAccesses, 0u);
}

// A given-back port takes no access at all, as raw I/O without permission
// takes none: a read gives the idle line.
TEST_F(Kernel, ReleasedPortTakesNoRequest) {
    emu::EmuParallelPort& port = AddLpt1();
    auto phy = OnePortPhy();
    port.slave.Place(2, phy.get());
    ConfigureInterfaces(0, 0, 0x1, 0, 0, 1);
    ASSERT_EQ(DeviceTable.deviceCount, 1u);
    const BackendHandle handle = Row(0)->backendHandle;
    ConfigureInterfaces(0, 0, 0, 0, 0, 1);
    Requests().clear();
    port.ClearTrace();
    uint16_t value = 0;
    EXPECT_EQ(LptReadReg(handle, 0, 2, &value), 0);
    EXPECT_EQ(value, 0xFFFF);
    EXPECT_THAT(Requests(), IsEmpty());
    EXPECT_EQ(port.TraceText().find_first_not_of("delay "), std::string::npos) << port.TraceText();
}

struct BitCase {
    int cableType;
    emu::Cable cable;
    bool read;
    int bit;
    std::vector<std::string> requests;
};

void PrintTo(const BitCase& c, std::ostream* os) {
    *os << "cable type " << c.cableType << (c.read ? " read" : " write ") << (c.read ? "" : std::to_string(c.bit));
}

class KernelBit : public Kernel, public ::testing::WithParamInterface<BitCase> {};

// One request per register access of the line; the bidirectional cable's
// turn of the data lines is the direction request, alone.
TEST_P(KernelBit, EachRegisterAccessIsOneRequest) {
    const BitCase& c = GetParam();
    AddLpt1(c.cable);
    ConfigureInterfaces(0, 0, 0x1, 0, 0, c.cableType);
    LptLine line = LptLineOf(lpttest::kBase, c.cableType);
    line.access = LptAccessOf(1);
    LptWriteBit(line, 1);
    Requests().clear();
    if (c.read) {
        EXPECT_EQ(LptReadBit(line), 0x80);
    } else {
        LptWriteBit(line, c.bit);
    }
    EXPECT_EQ(Requests(), c.requests);
}

INSTANTIATE_TEST_SUITE_P(
    Wirings, KernelBit,
    ::testing::Values(BitCase{1, emu::Cable::Default, false, 0, {"WDATA=BF", "WDATA=FF"}},
                      BitCase{1, emu::Cable::Default, true, 1, {"WDATA=3F", "WDATA=7F", "RSTATUS"}},
                      BitCase{2, emu::Cable::ControlClock, false, 1, {"WCONTROL=04", "WDATA=7F", "WCONTROL=0C"}},
                      BitCase{2, emu::Cable::ControlClock, true, 1, {"WCONTROL=04", "WCONTROL=0C", "RSTATUS"}},
                      BitCase{3, emu::Cable::Bidirectional, false, 1, {"WDATA=BF", "WDATA=FF"}},
                      BitCase{3, emu::Cable::Bidirectional, true, 1,
                              {"WDATA=BF", "WDATA=FF", "DATADIR=1", "RDATA", "DATADIR=0"}}));

// A whole read frame: as many requests as the port sees register accesses,
// and the PHY answers as over raw I/O.
class KernelFrame : public Kernel, public ::testing::WithParamInterface<int> {};

TEST_P(KernelFrame, ReadFrameIsOneRequestPerPortAccess) {
    const int cable = GetParam();
    emu::EmuParallelPort& port = AddLpt1(static_cast<emu::Cable>(cable));
    auto phy = OnePortPhy();
    phy->regs[4] = 0x1CE5;
    port.slave.Place(7, phy.get());
    ConfigureInterfaces(0, 0, 0x1, 0, 0, cable);
    ASSERT_EQ(DeviceTable.deviceCount, 1u);
    Requests().clear();
    port.ClearTrace();
    uint16_t value = 0;
    DeviceReadReg(Row(0), 0, 4, &value);
    EXPECT_EQ(value, 0x1CE5);
    size_t accesses = 0;
    for (const emu::PortEvent& e : port.Trace()) accesses += e.kind != emu::PortEvent::Delay ? 1 : 0;
    EXPECT_EQ(Requests().size(), accesses);
    EXPECT_GE(accesses, 65u * 2);
}

INSTANTIATE_TEST_SUITE_P(Cables, KernelFrame, ::testing::Values(1, 2, 3));

// The kernel's driver keeps the port in byte mode: no mode is asked for,
// so neither the release nor the close has one to negotiate away (which
// would drive nAutoFd and wait for an acknowledge no MDIO cable gives).
TEST_F(Kernel, NoModeIsLeftForTheKernelToTerminate) {
    emu::EmuParallelPort& port = AddLpt1();
    auto phy = OnePortPhy();
    port.slave.Place(2, phy.get());
    ConfigureInterfaces(0, 0, 0x1, 0, 0, 1);
    ASSERT_EQ(DeviceTable.deviceCount, 1u);
    EXPECT_EQ(std::count_if(Requests().begin(), Requests().end(),
                            [](const std::string& r) { return r.rfind("SETMODE", 0) == 0; }),
              0);
    EXPECT_EQ(port.ecr & 0xE0, 0x20) << "the driver's own byte mode";
    port.ClearTrace();
    LptReleasePortAccess();
    EXPECT_EQ(lpt_.kernel.openNow, 0);
    EXPECT_EQ(port.TraceText().find_first_not_of("delay "), std::string::npos) << port.TraceText();
    EXPECT_THAT(lpt_.kernel.messages, IsEmpty());
}

// What the emulated kernel does with a mode a program left behind, as
// ppdev does: the close negotiates it away, in the log and on the lines.
TEST_F(Kernel, TheEmulatedKernelTerminatesAModeLeftBehind) {
    emu::EmuParallelPort& port = AddLpt1();
    const int fd = platform::linux_os::ppdev::Open("/dev/parport0");
    ASSERT_GE(fd, 0);
    int mode = IEEE1284_MODE_BYTE;
    ASSERT_EQ(platform::linux_os::ppdev::Ioctl(fd, PPCLAIM, nullptr), 0);
    ASSERT_EQ(platform::linux_os::ppdev::Ioctl(fd, PPSETMODE, &mode), 0);
    ASSERT_EQ(platform::linux_os::ppdev::Ioctl(fd, PPRELEASE, nullptr), 0);
    port.ClearTrace();
    platform::linux_os::ppdev::Close(fd);
    EXPECT_THAT(lpt_.kernel.messages,
                ElementsAre("parport0: Timeout at event 24",
                            "ppdev0: negotiated back to compatibility mode because user-space forgot"));
    EXPECT_THAT(port.TraceText(), HasSubstr("ctrl="));
}

// A device the process may not open is passed over with its reason, and the
// port is reached by direct port I/O instead where the system reports its
// base and the process has the privilege; which way each port goes is said.
TEST_F(Kernel, UnopenableDeviceFallsBackToDirectPortIo) {
    emu::EmuParallelPort& lpt1 = AddLpt1();
    lpt_.devices.back().openError = EACCES;
    emu::EmuParallelPort& lpt2 = lpt_.AddPort("LPT2", kLpt2Base, emu::Cable::Default);
    auto first = OnePortPhy(), second = OnePortPhy();
    lpt1.slave.Place(1, first.get());
    lpt2.slave.Place(1, second.get());
    EXPECT_EQ(LptInit(), 0x3u);
    ConfigureInterfaces(0, 0, 0x3, 0, 0, 1);
    ASSERT_EQ(DeviceTable.deviceCount, 2u);
    EXPECT_EQ(Row(0)->interfaceAddress, 1);
    EXPECT_EQ(Row(1)->interfaceAddress, 2);
    const std::string notes = lpttest::NotesText();
    EXPECT_THAT(notes, HasSubstr("/dev/parport0: no permission to open /dev/parport0 (needs membership of the lp "
                                 "group)"));
    EXPECT_THAT(notes, HasSubstr("LPT1: LPT1 is reached by direct port I/O at 0x378 (extended control register at "
                                 "0x77A): its /dev/parport device can't be opened"));
    EXPECT_THAT(notes, HasSubstr("LPT2: LPT2 is reached through /dev/parport1 (the kernel's ppdev)"));
    EXPECT_EQ(lpt_.enableCalls, 1u);
    EXPECT_THAT(lpt_.grantedRanges, ElementsAre(std::make_pair(uint16_t{0x378}, uint16_t{3}),
                                                std::make_pair(uint16_t{0x77A}, uint16_t{1})));
    EXPECT_EQ(lpt_.strayAccesses, 0u);
    EXPECT_FALSE(lpt1.slave.frames.empty());
}

// Without the privilege the fallback port is listed but finds nothing, and
// the note says why the grant was refused.
TEST_F(Kernel, UnopenableDeviceWithoutThePrivilegeSaysWhy) {
    emu::EmuParallelPort& lpt1 = AddLpt1();
    lpt_.devices.back().openError = ENXIO;  // a node with no ppdev behind it
    auto phy = OnePortPhy();
    lpt1.slave.Place(1, phy.get());
    lpt_.accessGranted = false;
    lpt_.refusal = platform::PortAccessRefusal::kLockdown;
    ConfigureInterfaces(0, 0, 0x1, 0, 0, 1);
    EXPECT_EQ(DeviceTable.deviceCount, 0u);
    EXPECT_THAT(lpttest::NotesText(),
                HasSubstr("LPT1: direct port I/O was refused: the kernel is locked down"));
    EXPECT_THAT(lpttest::NotesText(), HasSubstr("/dev/parport0 can't be opened: No such device or address"));
}

// A port the printer driver lp or another program holds: the kernel refuses
// the exclusive claim with ENXIO. One refused claim per run, nothing left
// open, the other port scanned; a later run claims it once it is free.
TEST_F(Kernel, HeldPortIsPassedOverOncePerRun) {
    emu::EmuParallelPort& lpt1 = AddLpt1();
    lpt_.devices.back().heldByDriver = true;
    emu::EmuParallelPort& lpt2 = lpt_.AddPort("LPT2", kLpt2Base, emu::Cable::Default);
    auto first = OnePortPhy(), second = OnePortPhy();
    lpt1.slave.Place(1, first.get());
    lpt2.slave.Place(3, second.get());

    ConfigureInterfaces(0, 0, 0x3, 0, 0, 1);
    ASSERT_EQ(DeviceTable.deviceCount, 1u);
    EXPECT_EQ(Row(0)->interfaceAddress, 2);
    EXPECT_EQ(std::count(Requests().begin(), Requests().end(), "CLAIM!ENXIO"), 1);
    EXPECT_THAT(lpt_.kernel.messages, ElementsAre("parport0: cannot grant exclusive access for device ppdev0"));
    EXPECT_EQ(lpt_.kernel.openNow, 1) << "only LPT2 stays open";
    EXPECT_THAT(lpttest::NotesText(),
                HasSubstr("/dev/parport0: /dev/parport0 is held by another driver or program (the printer driver lp "
                          "loads at boot on Debian through cups-filters)"));
    EXPECT_TRUE(lpt1.slave.frames.empty());
    EXPECT_EQ(lpt_.enableCalls, 0u) << "a held port is not taken behind the kernel's back";
    EXPECT_THAT(lpttest::NotesText(), Not(HasSubstr("no PHY answered"))) << "a held port is not scanned";

    // A port scanned with nothing on it says so; one where a PHY answered
    // says nothing of the scan.
    lpt2.slave.Place(3, nullptr);
    ConfigureInterfaces(0, 0, 0x2, 0, 0, 2);
    EXPECT_EQ(DeviceTable.deviceCount, 0u);
    EXPECT_THAT(lpttest::NotesText(), HasSubstr("LPT2: no PHY answered the scan with the vendor identifier (cable type 2)"));
    lpt2.slave.Place(3, second.get());

    lpt_.devices[0].heldByDriver = false;
    ConfigureInterfaces(0, 0, 0x3, 0, 0, 1);
    EXPECT_EQ(DeviceTable.deviceCount, 2u);
    EXPECT_THAT(lpttest::NotesText(), Not(HasSubstr("is held"))) << "the reason was the last run's";
    EXPECT_THAT(lpttest::NotesText(), Not(HasSubstr("no PHY answered")));
}

// Another program that has the port (its claim made, or released but its
// descriptor still open) keeps it from an exclusive claim just the same.
TEST_F(Kernel, PortAnotherProgramHasIsRefusedWithEnxio) {
    AddLpt1();
    lpt_.kernel.process = 2;
    const int other = platform::linux_os::ppdev::Open("/dev/parport0");
    ASSERT_EQ(platform::linux_os::ppdev::Ioctl(other, PPCLAIM, nullptr), 0);
    ASSERT_EQ(platform::linux_os::ppdev::Ioctl(other, PPRELEASE, nullptr), 0);
    lpt_.kernel.process = 1;
    ConfigureInterfaces(0, 0, 0x1, 0, 0, 1);
    EXPECT_EQ(std::count(Requests().begin(), Requests().end(), "CLAIM!ENXIO"), 1);
    EXPECT_THAT(lpttest::NotesText(), HasSubstr("/dev/parport0 is held by another driver or program"));
}

// A forked child inherits the claimed descriptor: it neither uses the claim
// nor releases it, so the parent's claim stands in the kernel. (The child is
// played in this process: the emulated kernel sees its calls as another
// process's.)
TEST_F(Kernel, AForkedChildNeitherUsesNorReleasesTheParentsClaim) {
    emu::EmuParallelPort& port = AddLpt1();
    auto phy = OnePortPhy();
    phy->regs[4] = 0x1234;
    port.slave.Place(2, phy.get());
    ConfigureInterfaces(0, 0, 0x1, 0, 0, 1);
    ASSERT_EQ(DeviceTable.deviceCount, 1u);
    const BackendHandle handle = Row(0)->backendHandle;
    const unsigned releases = lpt_.kernel.releases;

    lpt_.kernel.process = 2;  // the child
    Requests().clear();
    uint16_t value = 0;
    LptReadReg(handle, 0, 4, &value);
    EXPECT_EQ(value, 0xFFFF) << "the child's read reaches nothing";
    ConfigureInterfaces(0, 0, 0x1, 0, 0, 1);  // its own claim: the parent has the port
    EXPECT_EQ(std::count(Requests().begin(), Requests().end(), "CLAIM!ENXIO"), 1);
    LptReleasePortAccess();  // the child's unload
    EXPECT_THAT(Requests(), ElementsAre("EXCL", "CLAIM!ENXIO")) << "nothing on the parent's descriptor";
    EXPECT_EQ(lpt_.kernel.releases, releases);
    EXPECT_EQ(lpt_.kernel.openNow, 1) << "the parent's descriptor, claimed";
}

// A port the kernel reports without an I/O base of its own (a USB adapter)
// is reached through its device; raw port I/O never sees address 0.
TEST_F(Kernel, PortWithoutAnIoBaseIsUsedThroughTheKernel) {
    lpt_.devices.push_back({"LPT1", lpttest::kBase, false});
    lpt_.ports.push_back(std::make_unique<emu::EmuParallelPort>(lpttest::kBase, emu::Cable::Default));
    auto phy = OnePortPhy();
    phy->regs[5] = 0x0BAD;
    lpt_.ports.back()->slave.Place(4, phy.get());
    ConfigureInterfaces(0, 0, 0x1, 0, 0, 1);
    ASSERT_EQ(DeviceTable.deviceCount, 1u);
    EXPECT_EQ(lpttest::SlotOf(Row(0)).ioBase, 0);
    uint16_t value = 0;
    DeviceReadReg(Row(0), 0, 5, &value);
    EXPECT_EQ(value, 0x0BAD);
    EXPECT_EQ(lpt_.enableCalls, 0u);
    EXPECT_EQ(lpt_.strayAccesses, 0u);
}

}  // namespace
