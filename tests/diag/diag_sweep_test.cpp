// Fault sweeps: one whole operation repeated with the emulated driver failing
// its k-th request, for every k up to the number of requests the operation
// makes. Each run must end in the status the client defines for that failure,
// and unloading must close every handle.
#include "diag_fixture.h"

#include "module/app.h"
#include "sim/chips.h"

namespace diagtest {
namespace {

// The port scan is once per process, so each k of the configuration run's
// sweep is its own test case (and its own process). 0 is the run with no fault.
class DiagConfigurationSweep : public DiagTest, public ::testing::WithParamInterface<int> {};

// Three present ports answer at indexes 0 to 2; the scan asks all 64 indexes.
constexpr int kScanQueries = 64;
constexpr unsigned kPresentPorts = 3;

TEST_P(DiagConfigurationSweep, AFailedQueryEndsTheScanWithThePortsBeforeIt) {
    const int k = GetParam();
    emu::DiagEmuDevice& device = driver.AddDevice(kDeviceNames[0]);
    for (uint32_t p = 0; p < kPresentPorts; ++p) AddPort(device, 0x50 + p, 1, 0x30 + p);
    driver.anyRequest.FailCall(k);

    std::vector<DeviceListing> rows = Configure();

    if (k == 0) {
        EXPECT_EQ(driver.anyRequest.calls(), kScanQueries);
        EXPECT_EQ(rows.size(), kPresentPorts);
    } else {
        // The query at index k - 1 failed: nothing after it was asked.
        EXPECT_EQ(driver.anyRequest.calls(), k);
        EXPECT_EQ(rows.size(), std::min<size_t>(k - 1, kPresentPorts));
    }
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].interfaceAddress, static_cast<int>(0x30 + i));

    EXPECT_EQ(driver.OpenHandles(), 1);
    theApp.ExitInstance();
    EXPECT_EQ(driver.OpenHandles(), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryQuery, DiagConfigurationSweep, ::testing::Range(0, kScanQueries + 1));

// The register and memory operations, swept within one process.
class DiagOperationSweep : public DiagTest {
protected:
    void SetUp() override {
        emu::DiagEmuDevice& device = driver.AddDevice(kDeviceNames[1]);
        AddPort(device, 0x51, 1, 0x31).phys = {&chip};
        rows = Configure();
        ASSERT_EQ(rows.size(), 1u);
        handle = rows[0].deviceHandle;
    }

    // Runs `operation` with the k-th request failing, for k = 1, 2, ... until
    // a run makes fewer than k requests; gives the number of requests of a
    // whole run. `check` sees each status with the k that failed.
    template <class Operation, class Check>
    int Sweep(Operation operation, Check check) {
        for (int k = 1;; ++k) {
            driver.anyRequest.FailCall(k);
            int status = operation();
            int calls = static_cast<int>(driver.anyRequest.calls());
            driver.anyRequest.Reset();
            if (calls < k) {
                EXPECT_EQ(status, 0) << "with no fault hit";
                return calls;
            }
            check(status, k);
        }
    }

    SolenPort chip;
    std::vector<DeviceListing> rows;
    long handle = 0;
};

TEST_F(DiagOperationSweep, RegisterAndMacRequestsReportEveryFailure) {
    int value = 0;
    long mac = 0;
    EXPECT_EQ(Sweep([&] { value = 7; return ModulePhyReadReg(handle, 0, 2, &value); },
                    [&](int status, int) {
                        EXPECT_EQ(status, 1);
                        EXPECT_EQ(value, 0xDEAD);
                    }), 1);
    EXPECT_EQ(Sweep([&] { return ModulePhyWriteReg(handle, 0, 4, 0x01E1); },
                    [](int status, int) { EXPECT_EQ(status, 1); }), 1);
    EXPECT_EQ(Sweep([&] { return ModuleMacReadReg(handle, 0x10, &mac); },
                    [&](int status, int) {
                        EXPECT_EQ(status, 1);
                        EXPECT_EQ(mac, 0xDEAD);
                    }), 1);
    EXPECT_EQ(Sweep([&] { return ModuleMacWriteReg(handle, 0x10, 0x80000001UL); },
                    [](int status, int) { EXPECT_EQ(status, 1); }), 1);
    // The written register took the value once the write went through.
    EXPECT_EQ(ModulePhyReadReg(handle, 0, 4, &value), 0);
    EXPECT_EQ(value, 0x01E1);
}

TEST_F(DiagOperationSweep, AFailedChunkStopsTheMemoryWriteAndKeepsTheChunksBefore) {
    std::vector<uint8_t> data(300);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
    size_t logged = driver.log.size();
    int requests = Sweep([&] { return ModulePhyWriteMem(handle, 0, 0x100, data.data(), 300); },
                         [&](int status, int k) {
                             EXPECT_EQ(status, 1);
                             // Exactly k blocks went out: the failed one and those before it.
                             EXPECT_EQ(driver.log.size() - logged, static_cast<size_t>(k));
                             logged = driver.log.size();
                         });
    EXPECT_EQ(requests, 3);

    std::vector<uint8_t> back(300);
    EXPECT_EQ(Sweep([&] { return ModulePhyReadMem(handle, 0, 0x100, back.data(), 300); },
                    [](int status, int) { EXPECT_EQ(status, 1); }), 1);
    EXPECT_EQ(back, data);
}

}  // namespace
}  // namespace diagtest
