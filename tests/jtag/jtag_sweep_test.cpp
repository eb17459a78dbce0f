// Fault sweeps over the JTAG back end: each operation is repeated with the
// adapter library failing its k-th call (the call returns non-zero and a scan
// leaves 0xFF in its output), for k = 1, 2, ... until a run makes fewer than k
// calls (the adapter library's own calls: the MPSSE adapter's transfers are
// swept in jtag_mpsse_test.cpp). A failed set-up call must end the enumeration in status 2 with the
// adapter closed; a register or memory operation either succeeds with the
// right value or reports 1; the next fault-free operation always works.
#include "contract/phy_id.h"
#include "emu/phy/register_phy.h"
#include "jtag/jtag_backend.h"
#include "jtag/jtag_bridge.h"
#include "jtag_fixture.h"
#include "module/device_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

constexpr uint16_t kId3 = static_cast<uint16_t>(VendorIdLow << 10 | 0x090);  // the eight-port model

class JtagSweep : public JtagTest {
protected:
    void SetUp() override {
        JtagTest::SetUp();
        device_ = &Fit(0, emu::RegisterFileDevice(kGoodIdcode, VendorIdHigh, kId3));
        phy_ = static_cast<emu::RegisterPhy*>(device_->chip.ports[0]);
    }

    // Runs `faulted` with call k failing for every k it reaches, then `check`
    // fault-free; returns the number of sweep points.
    long Sweep(const char* operation, const std::function<void(long k)>& faulted, const std::function<void()>& check) {
        long k = 1;
        for (;; ++k) {
            adapter.faults.FailCall(k);
            faulted(k);
            const long calls = adapter.faults.calls();
            adapter.faults.Reset();
            if (calls < k) break;
            SCOPED_TRACE("call " + std::to_string(k) + " failed");
            check();
            if (HasFailure()) break;
        }
        std::printf("sweep %s: %ld points\n", operation, k - 1);
        RecordProperty(std::string("points_") + operation, static_cast<int>(k - 1));
        return k - 1;
    }

    emu::JtagDevice* device_ = nullptr;
    emu::RegisterPhy* phy_ = nullptr;
};

TEST_F(JtagSweep, Enumeration) {
    QX_ADAPTER_LIBRARY_ONLY();
    long setUpFailures = 0;
    const long points = Sweep(
        "enumeration",
        [&](long k) {
            adapter.Reset();  // a fresh adapter, so the call count starts at the open
            adapter.faults.FailCall(k);
            BackendHandle handle = 0;
            int type = 0, address = 0, ports = 0;
            const int status = JtagEnumerate(0, 0, &handle, &type, &address, &ports);
            if (status == kEnumDevice) {
                EXPECT_TRUE(adapter.open);
                EXPECT_EQ(ports, 8);
                EXPECT_EQ(address, 1);
                return;
            }
            EXPECT_EQ(status, kEnumNothingHere);
            // Every failure closes the adapter again, as its last call.
            ASSERT_FALSE(adapter.log.empty());
            EXPECT_EQ(adapter.log.back().op, emu::AdapterOp::Close);
            EXPECT_FALSE(adapter.open);
            if (k <= 6) ++setUpFailures;  // open, voltage, frequency, reset, the two IDCODE scans
        },
        [&] {
            adapter.Reset();
            ConfigureInterfaces(0, 0, 0, 0, 1, 1);
            ASSERT_EQ(DeviceTable.deviceCount, 1u);
            EXPECT_EQ(DeviceTable.rows[0].portCount, 8);
            EXPECT_TRUE(adapter.open);
        });
    EXPECT_EQ(setUpFailures, 6);
    EXPECT_GT(points, 6);
}

TEST_F(JtagSweep, RegisterReadAndWrite) {
    QX_ADAPTER_LIBRARY_ONLY();
    const BackendHandle handle = OpenTap(0);
    device_->chip.latency = {1, 2, 1};  // each phase answers busy first, so the polls are swept too
    phy_->regs[4] = 0x5AC3;
    const long reads = Sweep(
        "register read",
        [&](long) {
            uint16_t value = 0x1111;
            const int status = JtagReadReg(handle, 0, 4, &value);
            if (status == kStatusOk) {
                EXPECT_EQ(value, 0x5AC3);
            } else {
                EXPECT_EQ(status, kStatusFailed);
                EXPECT_EQ(value, 0x1111);  // untouched
            }
        },
        [&] {
            uint16_t value = 0;
            EXPECT_EQ(JtagReadReg(handle, 0, 4, &value), kStatusOk);
            EXPECT_EQ(value, 0x5AC3);
        });
    EXPECT_GE(reads, 6);  // four scans, then two polls

    uint16_t next = 0x2000;
    const long writes = Sweep(
        "register write",
        [&](long) {
            phy_->regs[7] = 0;
            ++next;
            const int status = JtagWriteReg(handle, 0, 7, next);
            if (status == kStatusOk) {
                EXPECT_EQ(phy_->regs[7], next);
            } else {
                EXPECT_EQ(status, kStatusFailed);
                EXPECT_TRUE(phy_->regs[7] == 0 || phy_->regs[7] == next);
            }
            // Nothing else was written.
            EXPECT_EQ(phy_->regs[4], 0x5AC3);
        },
        [&] {
            EXPECT_EQ(JtagWriteReg(handle, 0, 7, 0xBEEF), kStatusOk);
            EXPECT_EQ(phy_->regs[7], 0xBEEF);
            uint16_t value = 0;
            EXPECT_EQ(JtagReadReg(handle, 0, 7, &value), kStatusOk);
            EXPECT_EQ(value, 0xBEEF);
        });
    EXPECT_GE(writes, 6);
}

TEST_F(JtagSweep, MemoryTransfer) {
    QX_ADAPTER_LIBRARY_ONLY();
    const BackendHandle handle = OpenTap(0);
    constexpr uint16_t kMode = 0x8002;
    phy_->regs[29] = 0x00A7;
    const long points = Sweep(
        "memory read",
        [&](long) {
            phy_->regs[22] = kMode;
            phy_->regs[30] = 0;
            uint8_t bytes[3] = {0, 0, 0};
            const int status = JtagReadMem(handle, 0, 0x0120, 3, bytes);
            if (status == kStatusOk) {
                EXPECT_EQ(phy_->regs[22], kMode);
                EXPECT_EQ(phy_->regs[30], 0x0120);
                for (uint8_t b : bytes) EXPECT_EQ(b, 0xA7);
                return;
            }
            EXPECT_EQ(status, kStatusFailed);
            // Register 22 is back at its saved value, unless a byte or the
            // restoring write failed (then the window is still open).
            EXPECT_TRUE(phy_->regs[22] == kMode || phy_->regs[22] == 0x8001) << phy_->regs[22];
            // The bytes never hold anything but what register 29 gave.
            for (uint8_t b : bytes) EXPECT_TRUE(b == 0 || b == 0xA7) << int{b};
        },
        [&] {
            phy_->regs[22] = kMode;
            uint8_t bytes[3] = {0, 0, 0};
            EXPECT_EQ(JtagReadMem(handle, 0, 0x0120, 3, bytes), kStatusOk);
            for (uint8_t b : bytes) EXPECT_EQ(b, 0xA7);
            EXPECT_EQ(phy_->regs[22], kMode);
        });
    EXPECT_GT(points, 20);
}

}  // namespace
