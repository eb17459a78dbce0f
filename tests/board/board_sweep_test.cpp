// Fault sweeps: one whole operation repeated with the emulated board failing
// its k-th control transfer, for every k up to the number of transfers the
// operation makes. Each run must end in the status the library defines for
// that failure, print that failure's text, lose nothing that went through and
// leave the device object connected, or freed when the board is not back.
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "board_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;
using emu::Event;

// The download is once per board restart, so each k is its own case (and
// its own process). 0 is the run with no fault.
constexpr size_t kImageSize = 2 * 1024 + 452;
constexpr int kChunks = 3;
constexpr int kDownloadTransfers = kChunks + 2;  // start, chunks, finish

const std::string kWaitText = "\nWaiting for device to come back (ESC to skip)  Waiting for device (0)...";

class FirmwareSweep : public BoardTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        image_.resize(kImageSize);
        for (size_t i = 0; i < image_.size(); ++i) image_[i] = static_cast<uint8_t>((i * 13) ^ (i >> 8));
        path_ = ::testing::TempDir() + "board_sweep_" + std::to_string(::getpid()) + ".bin";
        std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(image_.data()),
                                                     static_cast<std::streamsize>(image_.size()));
    }
    void TearDown() override {
        std::remove(path_.c_str());
        BoardTest::TearDown();
    }

    // The latest try to connect the board, or null.
    static const Event* LastOpen() {
        const auto& events = emu::Bus().events;
        for (auto e = events.rbegin(); e != events.rend(); ++e)
            if (e->kind == Event::Open) return &*e;
        return nullptr;
    }

    Bytes image_;
    std::string path_;
};

TEST_P(FirmwareSweep, EachFailedTransferGivesItsResultAndTheBoardIsUsableAfter) {
    const int k = GetParam();
    board().faults.FailCall(k);
    const int result = InstallFirmware(device_, path_.c_str());
    const std::string text = Output();
    const long made = board().faults.calls();

    // The start failed (k = 1): the board took no chunk, so the first one
    // failed too. A chunk failed: the download stops there.
    const int failedChunk = k == 1 ? 1 : (k >= 2 && k <= 1 + kChunks) ? k - 1 : 0;
    const bool finishFailed = k == kDownloadTransfers;
    if (k == 0 || k > kDownloadTransfers) {
        EXPECT_EQ(made, kDownloadTransfers);
    } else {
        EXPECT_GE(made, k) << "the fault was not reached";
    }

    if (failedChunk) {
        const unsigned address = static_cast<unsigned>((failedChunk - 1) * 1024);
        char error[64];
        std::snprintf(error, sizeof error, "\n\nERROR Writing Flash Image %04X, %04X", address >> 16,
                      address & 0xFFFF);
        EXPECT_EQ(text, "\n" + std::string(static_cast<size_t>(failedChunk), '.') + error + kWaitText);
        EXPECT_EQ(made, 1 + failedChunk + 1) << "no chunk after the failed one, the finish still goes";
        // A partial image is no success.
        EXPECT_EQ(result, 0);
    } else {
        EXPECT_EQ(text, "\n" + std::string(kChunks + 1, '.') + kWaitText);
        EXPECT_EQ(board().firmware, image_);
        // The finish is not looked at, but a board that missed it never
        // left: the wait runs out, and that is no success.
        EXPECT_EQ(result, finishFailed ? 0 : 1);
    }
    // The board restarts whenever it took the start and the finish.
    EXPECT_EQ(board().restarts, (k == 1 || finishFailed) ? 0 : 1);

    // The same device object is connected again and works.
    const Event* open = LastOpen();
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->result, 1);
    EXPECT_EQ(emu::Bus().Count(Event::Close), 1);
    board().faults.Reset();
    uint8_t reg[4];
    EXPECT_TRUE(ReadLocalReg(device_, 0, reg));
}

INSTANTIATE_TEST_SUITE_P(EveryTransfer, FirmwareSweep, ::testing::Range(0, kDownloadTransfers + 2));

// A board that never comes back after any of the failures: the wait ends on
// its time-out and the device object is left freed, not half connected.
class FirmwareNeverBackSweep : public FirmwareSweep {};

TEST_P(FirmwareNeverBackSweep, DeviceIsFreedWhenTheBoardStaysAway) {
    const int k = GetParam();
    board().absentEnumerations = -1;
    emu::Console().terminal = false;
    board().faults.FailCall(k);
    const int result = InstallFirmware(device_, path_.c_str());
    const bool restarted = board().restarts == 1;
    // Only a board that missed the start or the finish is still there; a
    // board that did not leave and come back is no success either way.
    EXPECT_EQ(restarted, k != 1 && k != kDownloadTransfers);
    EXPECT_EQ(result, 0);
    const Event* open = LastOpen();
    ASSERT_NE(open, nullptr);
    if (restarted) {
        // The last try to connect it failed; it holds no connection.
        EXPECT_EQ(emu::Bus().events.back().kind, Event::Open);
        EXPECT_EQ(open->result, 0);
        uint8_t reg[4];
        EXPECT_FALSE(ReadLocalReg(device_, 0, reg));
    } else {
        EXPECT_EQ(open->result, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryTransfer, FirmwareNeverBackSweep, ::testing::Range(0, kDownloadTransfers + 2));

// A session of commands a host runs on one board. Every export sends one
// request and keeps no state, so whichever request fails, that export alone
// reports it: the others go through, nothing is retried or undone.
struct Step {
    const char* name;
    std::function<bool(USB_Device*)> call;
    std::string okText, failText;
};

struct Session {
    const char* name;
    std::vector<Step> steps;
    // What the board must hold after a run, given which step failed (-1: none).
    std::function<void(const emu::EmuBoard&, int failed)> check;
};

void PrintTo(const Session& s, std::ostream* os) { *os << s.name; }

uint8_t g_writeData[8] = {1, 2, 3, 4, 5, 6, 7, 8};
uint8_t g_eeprom[8];
uint8_t g_reg[4] = {0x2A, 0, 0, 0};
uint8_t g_regRead[4];
int8_t g_spi;
uint8_t g_swif[] = "hi";
uint8_t g_info[256];

const std::vector<Session>& Sessions() {
    static const std::vector<Session> sessions = {
        {"Eeprom",
         {{"WriteEEPROM", [](USB_Device* d) { return WriteEEPROM(d, 1, 0x0040, g_writeData, 8); },
           "\n\nEEPROM Write Access... 00, 8\n", "\n\nEEPROM Write Access... 00, 8\n\nERROR Writing EEPROM 8 0216\n"},
          {"ReadEEPROM", [](USB_Device* d) { return ReadEEPROM(d, 0, 0x0000, g_eeprom, 8); },
           "\n\nEEPROM Read Access... 00, 8\n", "\n\nEEPROM Read Access... 00, 8\n\nERROR Reading EEPROM 0 0214\n"}},
         [](const emu::EmuBoard& b, int failed) {
             const Bytes& rom = b.eeproms.at(0x16);
             EXPECT_EQ(Bytes(rom.begin() + 0x40, rom.begin() + 0x48),
                       failed == 0 ? Bytes(8, 0xFF) : Bytes(g_writeData, g_writeData + 8));
         }},
        {"Spi",
         {{"ConfigSPI", [](USB_Device* d) { return ConfigSPI(d, 1, 0, 1, 0, 4, 8); },
           "\n\nSPI Configure... mm=1 csp=0 clkp=1 clkph=0, clkdiv=4 bits=8",
           "\n\nSPI Configure... mm=1 csp=0 clkp=1 clkph=0, clkdiv=4 bits=8\n\nERROR Configuring SPI"},
          {"SPI_Enable", [](USB_Device* d) { return SPI_Enable(d); }, "", "\n\nERROR SPI Enable"},
          {"WriteSPI", [](USB_Device* d) { return WriteSPI(d, 0x10, 0x55); }, "\n\nSPI Write... aa=16 (0x10) v=85 (0x55)",
           "\n\nSPI Write... aa=16 (0x10) v=85 (0x55)\n\nERROR Writing SPI"},
          {"ReadSPI", [](USB_Device* d) { return ReadSPI(d, 0x11, &g_spi); }, "\n\nSPI Read... aa=17 (0x11) v=7 (0x07)",
           "\n\nSPI Read... aa=17 (0x11) \n\nERROR Reading SPI"},
          {"SPI_Disable", [](USB_Device* d) { return SPI_Disable(d); }, "", "\n\nERROR SPI Disable"}},
         [](const emu::EmuBoard& b, int failed) {
             EXPECT_EQ(b.spiConfig, (failed == 0 ? std::array<int8_t, 6>{} : std::array<int8_t, 6>{1, 0, 1, 0, 4, 8}));
             EXPECT_EQ(b.spiSlave.count(0x10) ? b.spiSlave.at(0x10) : 0, failed == 2 ? 0 : 0x55);
             // Enabled stays on only when the disable failed and the enable didn't.
             EXPECT_EQ(b.spiEnabled, failed == 4);
         }},
        {"Register",
         {{"WriteLocalReg", [](USB_Device* d) { return WriteLocalReg(d, 0x0012, g_reg); },
           "\n\nRegister Write Request... [0012 / 42 (0000002A)]",
           "\n\nRegister Write Request... [0012 / 42 (0000002A)]\n\nERROR Writing Register(s)"},
          {"ReadLocalReg", [](USB_Device* d) { return ReadLocalReg(d, 0x0013, g_regRead); },
           "\n\nRegister Read Response... [0013 / -1 (FFFFFFFF)]", "\n\nERROR Reading Register(s)"}},
         [](const emu::EmuBoard& b, int failed) {
             EXPECT_EQ(b.localRegs.count(0x0012), failed == 0 ? 0u : 1u);
             if (failed == 1) {
                 EXPECT_EQ(Bytes(g_regRead, g_regRead + 4), Bytes(4, 0)) << "a failed read leaves the buffer";
             }
         }},
        {"Swif",
         {{"ConfigureSWIF", [](USB_Device* d) { return ConfigureSWIF(d); }, "\n\nSWIF Configure... ",
           "\n\nSWIF Configure... ERROR"},
          {"StartSWIF", [](USB_Device* d) { return StartSWIF(d); }, "\n\nSWIF Start... ", "\n\nSWIF Start... ERROR"},
          {"WriteSWIF", [](USB_Device* d) { return WriteSWIF(d, g_swif, sizeof g_swif); }, "Buffer = hi, len = 3 ----- ",
           "Buffer = hi, len = 3 ----- ERROR"},
          {"StopSWIF", [](USB_Device* d) { return StopSWIF(d); }, "\n\nSWIF Stop... ", "\n\nSWIF Stop... ERROR"}},
         [](const emu::EmuBoard& b, int failed) {
             EXPECT_EQ(b.swifConfigured, failed != 0);
             EXPECT_EQ(b.swifWrites.size(), failed == 2 ? 0u : 1u);
             EXPECT_EQ(b.swifStarted, failed == 3);
         }},
        {"System",
         {{"GetSystemInformation", [](USB_Device* d) { return GetSystemInformation(d, g_info); },
           "Get System Information called\n", "Get System Information called\n"},
          {"ResetTavik", [](USB_Device* d) { return ResetTavik(d); }, "", ""}},
         [](const emu::EmuBoard& b, int failed) {
             EXPECT_EQ(b.resets, failed == 1 ? 0 : 1);
             if (failed != 0) {
                 EXPECT_EQ(g_info[1], 1 ^ 0x5A);
             }
         }},
    };
    return sessions;
}

class CommandSweep : public BoardTest, public ::testing::WithParamInterface<Session> {};

TEST_P(CommandSweep, OnlyTheFailedRequestReportsAFailure) {
    const Session& session = GetParam();
    const int steps = static_cast<int>(session.steps.size());
    for (int k = 1;; ++k) {
        // A fresh board for each run; the device object stays connected to it.
        board() = emu::EmuBoard{};
        board().spiSlave[0x11] = 0x07;
        board().localRegs[0x0013] = {0xFF, 0xFF, 0xFF, 0xFF};
        g_regRead[0] = g_regRead[1] = g_regRead[2] = g_regRead[3] = 0;
        for (auto& b : g_info) b = 0;
        board().faults.FailCall(k);

        std::string expected;
        for (int i = 0; i < steps; ++i) {
            const Step& step = session.steps[static_cast<size_t>(i)];
            const bool fails = i == k - 1;
            EXPECT_EQ(step.call(device_), !fails) << step.name << " with transfer " << k << " failing";
            expected += fails ? step.failText : step.okText;
        }
        EXPECT_EQ(Output(), expected) << "transfer " << k << " failing";
        const long made = board().faults.calls();
        EXPECT_EQ(made, steps) << "one request per export, none retried";
        session.check(board(), k <= steps ? k - 1 : -1);
        if (made < k) break;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryTransfer, CommandSweep, ::testing::ValuesIn(Sessions()),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
