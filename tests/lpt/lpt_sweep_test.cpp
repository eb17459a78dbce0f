// Fault sweeps over the parallel-port back end: each operation is repeated
// with the emulated port failing its k-th access (a write lost, a read giving
// 0xFF), for k = 1, 2, ... until a run makes fewer than k accesses. The port
// can't tell a lost access, so every run reports 0; what must hold is that
// nothing crashes and the next fault-free operation gives the right result.
// One loss takes a frame longer to mend: on cable 3 a read bit turns the data
// lines to input and only the bit's last write turns them back, so when that
// write is lost, the lines stay input and every access up to the next read
// bit goes nowhere. One throw-away operation clears that before the check.
#include "contract/phy_id.h"
#include "emu/phy/register_phy.h"
#include "lpt_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using lpttest::AddLpt1;
using lpttest::Row;

constexpr int kPhyAddress = 4;
constexpr int kModel = 9;  // a one-port model
constexpr uint16_t kId2 = static_cast<uint16_t>(VendorIdLow << 10 | kModel << 4);

struct CableCase {
    int cableType;
    emu::Cable cable;
    int shard = 0;
};

void PrintTo(const CableCase& c, std::ostream* os) { *os << "cable type " << c.cableType << " shard " << c.shard; }

const CableCase kCables[] = {{1, emu::Cable::Default}, {2, emu::Cable::ControlClock}, {3, emu::Cable::Bidirectional}};

class LptSweep : public ::testing::TestWithParam<CableCase> {
protected:
    void SetUp() override {
        phy_->regs[4] = 0x5AC3;
        port_.slave.Place(kPhyAddress, phy_.get());
        ConfigureInterfaces(0, 0, 0x1, 0, 0, GetParam().cableType);
        ASSERT_EQ(DeviceTable.deviceCount, 1u);
        ASSERT_EQ(Row(0)->portCount, 1);
    }

    // Runs `faulted` with access k failing for k = first, first + step, ...
    // as far as the operation reaches, then `check` fault-free after each;
    // returns the number of sweep points.
    long Sweep(const char* operation, const std::function<void()>& faulted, const std::function<void()>& check,
               long first = 1, long step = 1) {
        long points = 0, leftInput = 0;
        for (long k = first;; k += step) {
            port_.faults.FailCall(k);
            faulted();
            const long calls = port_.faults.calls();
            port_.faults.Reset();
            port_.ClearTrace();
            if (calls < k) break;
            ++points;
            SCOPED_TRACE("access " + std::to_string(k) + " failed");
            if ((port_.control & kDataLinesIn) != 0) {
                EXPECT_EQ(GetParam().cable, emu::Cable::Bidirectional);
                ++leftInput;
                uint16_t ignored = 0;
                DeviceReadReg(Row(0), 0, 0, &ignored);
                EXPECT_EQ(port_.control, 0x0C);
            }
            check();
            if (::testing::Test::HasFailure()) break;
        }
        std::printf("sweep %s, cable type %d, k from %ld by %ld: %ld points (%ld left the lines input)\n", operation,
                    GetParam().cableType, first, step, points, leftInput);
        RecordProperty(std::string("points_") + operation, static_cast<int>(points));
        return points;
    }

    static constexpr uint8_t kDataLinesIn = 0x20;  // control bit 5

    void ExpectReadGives(int reg, uint16_t want) {
        uint16_t value = 0;
        EXPECT_EQ(DeviceReadReg(Row(0), 0, reg, &value), 0);
        EXPECT_EQ(value, want) << "register " << reg;
    }

    emu::EmuParallelPort& port_ = AddLpt1(GetParam().cable);
    std::unique_ptr<emu::RegisterPhy> phy_ = std::make_unique<emu::RegisterPhy>(VendorIdHigh, kId2);
};

TEST_P(LptSweep, RegisterRead) {
    const long points = Sweep(
        "register read",
        [&] {
            uint16_t value = 0;
            EXPECT_EQ(DeviceReadReg(Row(0), 0, 4, &value), 0);
        },
        [&] { ExpectReadGives(4, 0x5AC3); });
    EXPECT_GT(points, 64);
}

TEST_P(LptSweep, RegisterWrite) {
    uint16_t next = 0x1000;
    const long points = Sweep(
        "register write", [&] { EXPECT_EQ(DeviceWriteReg(Row(0), 0, 7, 0xBEEF), 0); },
        [&] {
            // A lost bit may have sent the value elsewhere; a fresh write lands.
            ++next;
            EXPECT_EQ(DeviceWriteReg(Row(0), 0, 7, next), 0);
            EXPECT_EQ(phy_->regs[7], next);
            ExpectReadGives(7, next);
        });
    EXPECT_GT(points, 64);
}

TEST_P(LptSweep, MemoryTransfer) {
    phy_->regs[29] = 0x00A7;
    const long points = Sweep(
        "memory transfer",
        [&] {
            phy_->regs[22] = 0x8002;
            uint8_t bytes[3] = {0, 0, 0};
            EXPECT_EQ(DeviceReadMem(Row(0), 0, 0x0120, 3, bytes), 0);
            const uint8_t out[2] = {0x11, 0x22};
            EXPECT_EQ(DeviceWriteMem(Row(0), 0, 0x0120, 2, out), 0);
        },
        [&] {
            phy_->regs[22] = 0x8002;
            phy_->regs[29] = 0x00A7;
            uint8_t bytes[3] = {0, 0, 0};
            EXPECT_EQ(DeviceReadMem(Row(0), 0, 0x0120, 3, bytes), 0);
            EXPECT_EQ(bytes[0], 0xA7);
            EXPECT_EQ(bytes[1], 0xA7);
            EXPECT_EQ(bytes[2], 0xA7);
            EXPECT_EQ(phy_->regs[22], 0x8002);  // the window closed again
            EXPECT_EQ(phy_->regs[30], 0x0120);
        });
    EXPECT_GT(points, 64);
}

INSTANTIATE_TEST_SUITE_P(Cables, LptSweep,
                         ::testing::ValuesIn(kCables));

}  // namespace

namespace {

// A configuration run makes thousands of accesses (two scans of the 32 MDIO
// addresses), so its sweep is cut in shards that CTest runs side by side:
// shard s fails access s + 1, s + 1 + kShards, ...
constexpr int kShards = 8;

class LptConfigurationSweep : public LptSweep {};

TEST_P(LptConfigurationSweep, ConfigurationRun) {
    const int shard = GetParam().shard;
    const long points = Sweep(
        "configuration",
        [&] {
            EXPECT_EQ(ConfigureInterfaces(0, 0, 0x1, 0, 0, GetParam().cableType), 0);
            // A lost access can hide the device or show a phantom one, never
            // more than the 31 slots of the port.
            EXPECT_LE(DeviceTable.deviceCount, 31u);
        },
        [&] {
            EXPECT_EQ(ConfigureInterfaces(0, 0, 0x1, 0, 0, GetParam().cableType), 0);
            ASSERT_EQ(DeviceTable.deviceCount, 1u);
            EXPECT_EQ(Row(0)->portCount, 1);
            EXPECT_EQ(lpttest::SlotOf(Row(0)).baseAddress, kPhyAddress);
            ExpectReadGives(4, 0x5AC3);
        },
        shard + 1, kShards);
    EXPECT_GT(points, 1000 / kShards);
}

std::vector<CableCase> Shards() {
    std::vector<CableCase> out;
    for (const CableCase& c : kCables) {
        for (int s = 0; s < kShards; ++s) out.push_back({c.cableType, c.cable, s});
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Cables, LptConfigurationSweep, ::testing::ValuesIn(Shards()));

}  // namespace
