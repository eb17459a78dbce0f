// The run-time binding of WinIo and of the adapter library, against stand-ins
// installed beside this program: calls reach them with their arguments intact
// (calling convention, byte width), and the parallel-port back end's raw port
// access stays confined to the registers of discovered parallel ports.
#include "fake_state.h"
#include "lpt/port_access.h"
#include "lpt/port_allow_list.h"
#include "platform/port_io.h"
#include "jtag/adapters/sfl37x7.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(Win32WinIo, BindsAndConfinesAccessToDiscoveredPorts) {
    EXPECT_EQ(GetModuleHandleA("WinIo32.dll"), nullptr) << "bound before port access was asked for";
    ASSERT_TRUE(platform::EnablePortAccess());
    WinIoState* io = StateOf<WinIoState>("WinIo32.dll", "FakeWinIoState");
    ASSERT_NE(io, nullptr);
    EXPECT_EQ(io->initializeCalls, 1);
    // A second enable doesn't ask WinIo again.
    EXPECT_TRUE(platform::EnablePortAccess());
    EXPECT_EQ(io->initializeCalls, 1);

    const LptPortAccess& port = LptRawPortAccess;
    io->ports[0x378] = 0x12;
    EXPECT_EQ(port.readByte(0x378), 0xFF) << "no port discovered yet";
    port.writeByte(0x378, 0x34);
    EXPECT_EQ(io->portCalls, 0);

    AllowParallelPort(0x378, 0x77A);
    struct Case {
        uint16_t address;
        bool allowed;
    };
    const Case cases[] = {{0x378, true},  {0x379, true},  {0x37A, true}, {0x77A, true},
                          {0x37B, false}, {0x377, false}, {0x778, false}, {0x278, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        io->ports[c.address] = 0x5A;
        const int before = io->portCalls;
        port.writeByte(c.address, 0xC3);
        if (c.allowed) {
            EXPECT_EQ(io->ports[c.address], 0xC3);
            EXPECT_EQ(port.readByte(c.address), 0xC3);
            EXPECT_EQ(io->lastWidth, 1);
            EXPECT_EQ(io->portCalls, before + 2);
        } else {
            EXPECT_EQ(io->ports[c.address], 0x5A);
            EXPECT_EQ(port.readByte(c.address), 0xFF);
            EXPECT_EQ(io->portCalls, before);
        }
    }

    io->failReads = true;
    EXPECT_EQ(port.readByte(0x378), 0xFF) << "a failed read gives the idle level";
    io->failReads = false;

    platform::DisablePortAccess();
    platform::DisablePortAccess();
    EXPECT_EQ(io->shutdownCalls, 1);
    EXPECT_EQ(platform::PortReadByte(0x378), 0xFF) << "no access after shutdown";
}

TEST(Win32Sfl37x7, BindsOnOpenAndPassesEveryArgumentThrough) {
    EXPECT_NE(sfl37x7::tms_reset(1), 0) << "nothing is bound before open_sfl";
    ASSERT_EQ(sfl37x7::open_sfl("USB0"), 0);
    SflState* sfl = StateOf<SflState>("sfl37x7.dll", "FakeSflState");
    ASSERT_NE(sfl, nullptr);
    EXPECT_STREQ(sfl->lastName, "USB0");

    EXPECT_EQ(sfl37x7::set_tap_voltage(3, 25, 13), 0);
    EXPECT_THAT(sfl->args, ::testing::ElementsAre(3, 25, 13, 0));
    EXPECT_EQ(sfl37x7::set_scan_frequency(20000), 0);
    EXPECT_EQ(sfl->args[0], 20000);
    EXPECT_EQ(sfl37x7::tms_reset(4), 0);
    EXPECT_EQ(sfl->args[0], 4);

    const unsigned char tdi[6] = {0x01, 0x80, 0xFF, 0x00, 0, 0};
    unsigned char tdo[4] = {};
    EXPECT_EQ(sfl37x7::scan_ir(2, tdi, 11, tdo), 0);
    EXPECT_THAT(sfl->args, ::testing::ElementsAre(2, 11, 0, 0));
    EXPECT_THAT(tdo, ::testing::ElementsAre(0xFE, 0x7F, 0, 0));
    EXPECT_EQ(sfl37x7::scan_dr(1, tdi, 32, tdo), 0);
    EXPECT_THAT(sfl->args, ::testing::ElementsAre(1, 32, 0, 0));
    EXPECT_THAT(tdo, ::testing::ElementsAre(0xFE, 0x7F, 0x00, 0xFF));

    // The library's own failure codes come back unchanged.
    sfl->result = 7;
    EXPECT_EQ(sfl37x7::scan_dr(1, tdi, 8, tdo), 7);
    EXPECT_EQ(sfl37x7::close_sfl("USB0"), 7);
}

}  // namespace
