// The Windows platform layer on a machine without the vendors' libraries,
// drivers or ports: every call comes back harmless and the discovery ends.
#include "platform/counter.h"
#include "platform/device_io.h"
#include "platform/lpt_discovery.h"
#include "platform/port_io.h"
#include "jtag/adapters/sfl37x7.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(Win32Counter, FrequencyGivesAtLeastOneTickPerMicrosecond) {
    const int64_t frequency = platform::CounterFrequency();
    ASSERT_GT(frequency, 0);
    // The parallel-port delay divides by a million; a counter below 1 MHz
    // would make the delay zero-length.
    const uint32_t ticksPerMicrosecond = static_cast<uint32_t>(frequency / 1000000);
    EXPECT_GE(ticksPerMicrosecond, 1u);
    EXPECT_LE(ticksPerMicrosecond, 100000u);
}

TEST(Win32Counter, CounterAndTicksFollowASleep) {
    const int64_t frequency = platform::CounterFrequency();
    const int64_t start = platform::CounterNow();
    const uint32_t startTicks = platform::MillisecondTicks();
    platform::Sleep(50);
    const int64_t elapsed = platform::CounterNow() - start;
    const uint32_t elapsedTicks = platform::MillisecondTicks() - startTicks;
    // At least most of the 50 ms (tick granularity is coarse), and not wildly more.
    EXPECT_GE(elapsed, frequency * 40 / 1000);
    EXPECT_LT(elapsed, frequency * 5);
    EXPECT_GE(elapsedTicks, 30u);
    EXPECT_LT(elapsedTicks, 5000u);
}

TEST(Win32Counter, CounterNeverDecreases) {
    int64_t last = platform::CounterNow();
    for (int i = 0; i < 10000; ++i) {
        const int64_t now = platform::CounterNow();
        ASSERT_GE(now, last);
        last = now;
    }
}

// What the discovery asked and reported, for the plain-function callbacks.
std::vector<std::string> askedNames;
std::vector<std::pair<int, uint32_t>> recorded;

int AcceptLpt(const char* name) {
    askedNames.emplace_back(name);
    if (_strnicmp(name, "LPT", 3) != 0) return 0;
    const int n = std::atoi(name + 3);
    return n >= 1 && n <= 16 ? n : 0;
}
int AcceptNone(const char* name) {
    askedNames.emplace_back(name);
    return 0;
}
void Record(int n, uint32_t ioBase, uint32_t ecr) {
    recorded.emplace_back(n, ioBase);
    EXPECT_EQ(ecr, ioBase + 0x402);  // where an ISA ECP port has it
}

TEST(Win32LptDiscovery, CompletesAndReportsOnlyAcceptedPorts) {
    askedNames.clear();
    recorded.clear();
    platform::DiscoverParallelPorts(AcceptLpt, Record);
    for (const std::string& name : askedNames) EXPECT_LE(name.size(), 128u) << name;
    for (const auto& [n, ioBase] : recorded) {
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 16);
        EXPECT_LE(ioBase, 0xFFFFu);
    }
    EXPECT_LE(recorded.size(), askedNames.size());
}

TEST(Win32LptDiscovery, RefusedNamesAreNotRecordedAndASecondWalkSeesTheSameNames) {
    askedNames.clear();
    recorded.clear();
    platform::DiscoverParallelPorts(AcceptNone, Record);
    EXPECT_THAT(recorded, ::testing::IsEmpty());
    const std::vector<std::string> first = askedNames;
    askedNames.clear();
    // Every handle of the first walk was released: a second one works alike.
    platform::DiscoverParallelPorts(AcceptNone, Record);
    EXPECT_EQ(askedNames, first);
}

TEST(Win32PortIo, WithoutWinIoThereIsNoAccessAndReadsGiveTheIdleLevel) {
    EXPECT_FALSE(platform::EnablePortAccess());
    for (uint16_t address : {0x378, 0x379, 0x37A, 0x778, 0x80}) {
        platform::PortWriteByte(address, 0x00);
        EXPECT_EQ(platform::PortReadByte(address), 0xFF) << address;
    }
    platform::DisablePortAccess();
    platform::DisablePortAccess();
    EXPECT_FALSE(platform::EnablePortAccess());
}

TEST(Win32DeviceIo, EveryDriverNameFailsToOpen) {
    const std::string names[] = {"\\\\.\\QXDIAG0:", "\\\\.\\QXDIAG9:", "\\\\.\\QXDIAG_MACOR:"};
    for (const std::string& name : names) {
        const platform::DeviceHandle h = platform::OpenDeviceObject(
            name.c_str(), platform::kDeviceRead | platform::kDeviceWrite, 0, platform::kOpenExistingObject, 0);
        EXPECT_EQ(h, platform::kNoDevice) << name;
    }
}

TEST(Win32DeviceIo, InvalidHandlesAreRefusedWithoutTouchingTheProcess) {
    uint32_t returned = 123;
    uint32_t in = 0;
    uint8_t out[16];
    EXPECT_FALSE(platform::ControlDeviceObject(platform::kNoDevice, 0x222080, &in, sizeof in, out, sizeof out,
                                               &returned));
    EXPECT_EQ(returned, 0u);
    // The all-ones handle is also the process's own pseudo-handle.
    EXPECT_FALSE(platform::CloseDeviceObject(platform::kNoDevice));
    EXPECT_FALSE(platform::CloseDeviceObject(nullptr));
}

TEST(Win32DeviceIo, AnOpenedObjectClosesOnceOnly) {
    char folder[MAX_PATH];
    ASSERT_GT(GetTempPathA(MAX_PATH, folder), 0u);
    char path[MAX_PATH];
    ASSERT_NE(GetTempFileNameA(folder, "qx", 0, path), 0u);
    const platform::DeviceHandle h = platform::OpenDeviceObject(path, platform::kDeviceRead | platform::kDeviceWrite,
                                                                0, platform::kOpenExistingObject, 0);
    ASSERT_NE(h, platform::kNoDevice);
    EXPECT_TRUE(platform::CloseDeviceObject(h));
    EXPECT_FALSE(platform::CloseDeviceObject(h));
    DeleteFileA(path);
}

TEST(Win32Sfl37x7, WithoutTheLibraryEveryCallFailsAndLeavesTheOutputAlone) {
    EXPECT_NE(sfl37x7::open_sfl("USB0"), 0);
    EXPECT_NE(sfl37x7::set_tap_voltage(1, 25, 13), 0);
    EXPECT_NE(sfl37x7::set_scan_frequency(20000), 0);
    EXPECT_NE(sfl37x7::tms_reset(1), 0);
    const unsigned char tdi[6] = {1, 0, 0, 0, 0, 0};
    unsigned char tdo[4] = {0xA5, 0xA5, 0xA5, 0xA5};
    EXPECT_NE(sfl37x7::scan_ir(1, tdi, 11, tdo), 0);
    EXPECT_NE(sfl37x7::scan_dr(1, tdi, 32, tdo), 0);
    EXPECT_THAT(tdo, ::testing::Each(0xA5));
    EXPECT_NE(sfl37x7::close_sfl("USB0"), 0);
    // A second open tries no new binding and fails alike.
    EXPECT_NE(sfl37x7::open_sfl("USB0"), 0);
}

}  // namespace
