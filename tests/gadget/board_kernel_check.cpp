// The shipped board library against a board on the kernel's own USB stack:
// board_gadget on a FunctionFS function, reached through dummy_hcd, usbfs
// and the system's libusb. Run in the real-kernel leg's guest, one case per
// process (a host process as a host has it). BOARD_GADGET_LOG names the
// board's request log, which shows what reached the board: every setup
// packet is logged before the board answers it. BOARD_USBMON names a
// capture of usbmon's text interface, which shows what the host put on the
// bus, including what the gadget side refuses before the board sees it.
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "board/tavik_dac_intf.h"
#include "tests/gadget/board_model.h"

namespace {

// The USB stack's limit on a control transfer's data stage (usbfs, libusb
// on Linux, and the gadget side's ep0 buffer).
constexpr size_t kStackLimit = 4096;
// The selector whose request the board leaves the bus in the middle of
// (board_gadget --unplug-on 0x0277).
constexpr uint8_t kUnplugSelector = 0x77;
// The library waits 1.5 s before it polls for a restarted board every
// 0.5 s; the board is away about 1 s.
constexpr double kRestartBound = 10.0;
constexpr double kTransferBound = 3.0;  // the library's 2 s time-out and a margin
// Board-local registers the board answers late (board_gadget --slow
// 0x7001=1500 --slow 0x7002=3000): within the library's time-out, and past it.
constexpr uint16_t kSlowReg = 0x7001;
constexpr double kSlowSeconds = 1.5;
constexpr uint16_t kTooSlowReg = 0x7002;

double Now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

struct Request {
    unsigned type, request, value, index, length;
    bool operator==(const Request& o) const {
        return type == o.type && request == o.request && value == o.value && index == o.index && length == o.length;
    }
};

std::ostream& operator<<(std::ostream& os, const Request& r) {
    char text[48];
    std::snprintf(text, sizeof text, "%02x %02x %04x %04x %04x", r.type, r.request, r.value, r.index, r.length);
    return os << text;
}

constexpr unsigned kIn = 0xC0, kOut = 0x40, kCode = 0xA0;

std::vector<std::string> Lines(const char* variable) {
    const char* path = std::getenv(variable);
    std::vector<std::string> lines;
    if (path == nullptr) return lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The board's requests among usbmon's submissions ("... S Ci:1:002:0 s c0 a0
// 0010 0214 0010 16 <").
std::vector<Request> BusRequests(const std::vector<std::string>& lines) {
    std::vector<Request> out;
    for (const std::string& line : lines) {
        char event = 0;
        char kind[3] = {};
        Request r{};
        if (std::sscanf(line.c_str(), "%*s %*s %c %2s%*s s %x %x %x %x %x", &event, kind, &r.type, &r.request,
                        &r.value, &r.index, &r.length) == 7 &&
            event == 'S' && kind[0] == 'C' && r.request == kCode)
            out.push_back(r);
    }
    return out;
}

std::vector<uint8_t> Pattern(size_t n, unsigned seed) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 7 + seed + (i >> 8)) & 0xFF);
    return v;
}

class KernelBoard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("BOARD_GADGET_LOG"), nullptr) << "BOARD_GADGET_LOG names the board's log";
        ASSERT_NE(std::getenv("BOARD_USBMON"), nullptr) << "BOARD_USBMON names usbmon's capture";
        testing::internal::CaptureStdout();
        ASSERT_TRUE(InitTavik());
        ASSERT_EQ(GetDeviceCount(), 1);
        device_ = OpenDevice(0);
        ASSERT_NE(device_, nullptr);
        Output();
        BusAndBoard();
    }
    void TearDown() override {
        std::fflush(stdout);
        const std::string rest = testing::internal::GetCapturedStdout();
        if (HasFailure()) std::fprintf(stderr, "library output:\n%s\n", rest.c_str());
    }

    // What the library printed since the last call.
    std::string Output() {
        std::fflush(stdout);
        std::string text = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        return text;
    }

    // The board's log lines after those already seen, and the requests
    // among them.
    std::vector<std::string> NewLines() {
        std::vector<std::string> lines = Lines("BOARD_GADGET_LOG");
        std::vector<std::string> fresh(lines.begin() + static_cast<long>(std::min(seen_, lines.size())), lines.end());
        seen_ = lines.size();
        return fresh;
    }
    std::vector<Request> Requests() {
        std::vector<Request> out;
        for (const std::string& line : NewLines()) {
            Request r{};
            if (std::sscanf(line.c_str(), "setup %x %x %x %x %x", &r.type, &r.request, &r.value, &r.index,
                            &r.length) == 5)
                out.push_back(r);
        }
        return out;
    }

    // What the host put on the bus and what reached the board since the
    // last call. usbmon's capture is written as the kernel hands it out, so
    // a request of this call's own marks the end: once it shows, all before
    // it have. The marker reads a board-local register no case uses, one of
    // this process and this call.
    struct Seen {
        std::vector<Request> bus, board;
    };
    Seen BusAndBoard() {
        const uint16_t reg = static_cast<uint16_t>(0x8000 | (getpid() & 0x7FF) << 4 | (markers_++ & 0xF));
        const Request marker{kIn, kCode, reg, 0x0400, 4};
        uint8_t value[4];
        EXPECT_TRUE(ReadLocalReg(device_, reg, value));
        Output();
        Seen seen;
        const double until = Now() + 2.0;
        for (;;) {
            const std::vector<Request> all = BusRequests(Lines("BOARD_USBMON"));
            seen.bus.assign(all.begin() + static_cast<long>(std::min(busSeen_, all.size())), all.end());
            const bool marked = !seen.bus.empty() && seen.bus.back() == marker;
            if (marked) busSeen_ = all.size();
            if (marked || Now() > until) break;
            struct timespec pause = {0, 10 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        EXPECT_TRUE(!seen.bus.empty() && seen.bus.back() == marker) << "usbmon's capture shows the marker request";
        if (!seen.bus.empty()) seen.bus.pop_back();
        seen.board = Requests();
        if (!seen.board.empty() && seen.board.back() == marker) seen.board.pop_back();
        return seen;
    }

    std::vector<uint8_t> Info() {
        std::vector<uint8_t> info(gadget::kSystemInfoSize);
        EXPECT_TRUE(GetSystemInformation(device_, info.data()));
        return info;
    }

    // Waits for the board to be listed again after it left.
    bool WaitForBoard() {
        const double until = Now() + kRestartBound;
        while (Now() < until) {
            if (GetDeviceCount() == 1) return true;
            struct timespec pause = {0, 200 * 1000 * 1000};
            nanosleep(&pause, nullptr);
        }
        return false;
    }

    USB_Device* device_ = nullptr;
    size_t seen_ = 0;
    size_t busSeen_ = 0;
    unsigned markers_ = 0;
};

// ---- discovery and every command, and what the board saw of them --------------

// The fixture has found one board and opened it; the board answers through
// the interface that declares the GUID.
TEST_F(KernelBoard, TheBoardIsFoundAndAnswers) {
    const std::vector<uint8_t> info = Info();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.data())), "TAVIK-GADGET");
    EXPECT_EQ(OpenDevice(1), nullptr);
    EXPECT_EQ(Requests(), (std::vector<Request>{{kIn, kCode, 0, 0x0100, 256}}));
}

TEST_F(KernelBoard, EveryCommandReachesTheBoardAsItsRequest) {
    uint8_t eeprom[16];
    for (size_t i = 0; i < sizeof eeprom; ++i) eeprom[i] = static_cast<uint8_t>(0xA0 + i);
    uint8_t back[16] = {};
    uint8_t reg[4] = {0x2A, 0x00, 0x00, 0x80}, regBack[4] = {};
    int8_t spi = 0;
    uint8_t swif[5] = {'h', 'e', 'l', 'l', 'o'};
    uint8_t info[gadget::kSystemInfoSize] = {};

    struct Case {
        const char* name;
        std::function<bool()> call;
        Request request;
    };
    const std::vector<Case> cases = {
        {"GetSystemInformation", [&] { return GetSystemInformation(device_, info); }, {kIn, kCode, 0, 0x0100, 256}},
        {"WriteEEPROM 0", [&] { return WriteEEPROM(device_, 0, 0x0010, eeprom, 16); }, {kOut, kCode, 0x10, 0x0214, 16}},
        {"ReadEEPROM 0", [&] { return ReadEEPROM(device_, 0, 0x0010, back, 16); }, {kIn, kCode, 0x10, 0x0214, 16}},
        {"WriteEEPROM 1", [&] { return WriteEEPROM(device_, 1, 0xFFF8, eeprom, 8); }, {kOut, kCode, 0xFFF8, 0x0216, 8}},
        {"ConfigSPI", [&] { return ConfigSPI(device_, 1, 0, 1, 0, 4, 8); }, {kOut, kCode, 0, 0x0300, 6}},
        {"SPI_Enable", [&] { return SPI_Enable(device_); }, {kOut, kCode, 1, 0x0301, 0}},
        {"WriteSPI", [&] { return WriteSPI(device_, static_cast<int8_t>(0x85), 0x5A); },
         {kOut, kCode, 0xFF85, 0x0302, 1}},
        {"ReadSPI", [&] { return ReadSPI(device_, static_cast<int8_t>(0x85), &spi); }, {kIn, kCode, 0xFF85, 0x0302, 1}},
        {"SPI_Disable", [&] { return SPI_Disable(device_); }, {kOut, kCode, 0, 0x0301, 0}},
        {"WriteLocalReg", [&] { return WriteLocalReg(device_, 0x0012, reg); }, {kOut, kCode, 0x12, 0x0400, 4}},
        {"ReadLocalReg", [&] { return ReadLocalReg(device_, 0x0012, regBack); }, {kIn, kCode, 0x12, 0x0400, 4}},
        {"ConfigureSWIF", [&] { return ConfigureSWIF(device_); }, {kOut, kCode, 0, 0x1000, 0}},
        {"StartSWIF", [&] { return StartSWIF(device_); }, {kOut, kCode, 0, 0x1001, 0}},
        {"WriteSWIF", [&] { return WriteSWIF(device_, swif, sizeof swif); }, {kOut, kCode, 0, 0x1003, 5}},
        {"StopSWIF", [&] { return StopSWIF(device_); }, {kOut, kCode, 0, 0x1002, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.call());
        EXPECT_EQ(Requests(), std::vector<Request>{c.request});
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(info)), "TAVIK-GADGET");
    EXPECT_EQ(std::vector<uint8_t>(back, back + 16), std::vector<uint8_t>(eeprom, eeprom + 16));
    EXPECT_EQ(spi, 0x5A);
    EXPECT_EQ(std::vector<uint8_t>(regBack, regBack + 4), std::vector<uint8_t>(reg, reg + 4));
    const std::vector<uint8_t> after = Info();
    EXPECT_EQ(Le32(&after[gadget::info::kSwifBytes]), 5u);
    EXPECT_EQ(Le32(&after[gadget::info::kSwifCrc]), gadget::Crc32(swif, sizeof swif));
}

// The board stalls what it doesn't take: the export fails with its text.
TEST_F(KernelBoard, AStalledRequestFailsWithItsText) {
    int8_t v = 0;
    EXPECT_FALSE(ReadSPI(device_, 1, &v));  // SPI not enabled
    EXPECT_NE(Output().find("ERROR Reading SPI"), std::string::npos);
    uint8_t data[8] = {};
    EXPECT_FALSE(ReadEEPROM(device_, 0x50, 0, data, sizeof data));  // no EEPROM at 0x50
    EXPECT_NE(Output().find("ERROR Reading EEPROM 0 0250"), std::string::npos);
    EXPECT_EQ(Requests(), (std::vector<Request>{{kIn, kCode, 1, 0x0302, 1}, {kIn, kCode, 0, 0x0250, 8}}));
}

// ---- requests at and above the stack's 4096 bytes -----------------------------

TEST_F(KernelBoard, RequestsOf4096BytesGoEndToEnd) {
    const std::vector<uint8_t> data = Pattern(kStackLimit, 3);
    std::vector<uint8_t> back(kStackLimit);
    ASSERT_TRUE(WriteEEPROM(device_, 1, 0x2000, const_cast<uint8_t*>(data.data()), kStackLimit));
    ASSERT_TRUE(ReadEEPROM(device_, 1, 0x2000, back.data(), kStackLimit));
    EXPECT_EQ(back, data);
    ASSERT_TRUE(ConfigureSWIF(device_));
    ASSERT_TRUE(StartSWIF(device_));
    ASSERT_TRUE(WriteSWIF(device_, const_cast<uint8_t*>(data.data()), kStackLimit));
    const std::vector<Request> expected = {{kOut, kCode, 0x2000, 0x0216, 0x1000},
                                           {kIn, kCode, 0x2000, 0x0216, 0x1000},
                                           {kOut, kCode, 0, 0x1000, 0},
                                           {kOut, kCode, 0, 0x1001, 0},
                                           {kOut, kCode, 0, 0x1003, 0x1000}};
    const Seen seen = BusAndBoard();
    EXPECT_EQ(seen.bus, expected);
    EXPECT_EQ(seen.board, expected);
    const std::vector<uint8_t> info = Info();
    EXPECT_EQ(Le32(&info[gadget::info::kSwifBytes]), kStackLimit);
    EXPECT_EQ(Le32(&info[gadget::info::kSwifCrc]), gadget::Crc32(data.data(), data.size()));
}

// An EEPROM request names its address: above the limit the library may
// send it as requests of at most 4096 bytes, each at its own address, that
// the board sees as the one transfer would have been, or refuse it, naming
// the limit, with nothing on the bus. Whichever it answers is what the bus
// must show.
class KernelBoardSplit : public KernelBoard, public ::testing::WithParamInterface<std::pair<uint16_t, size_t>> {
protected:
    // The requests tile [address, address + size) in order, none above the
    // limit, or there are none and the library said why.
    void ExpectAnswerOnTheBus(bool ok, unsigned type, uint16_t address, size_t size) {
        const std::string text = Output();
        const Seen seen = BusAndBoard();
        EXPECT_EQ(seen.board, seen.bus);
        if (!ok) {
            std::fprintf(stderr, "refused: %s\n", text.c_str());
            EXPECT_NE(text.find("4096"), std::string::npos) << "a refusal names the limit: " << text;
            EXPECT_EQ(seen.bus, std::vector<Request>{});
            return;
        }
        EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
        size_t at = 0;
        for (const Request& r : seen.bus) {
            EXPECT_EQ(r.type, type);
            EXPECT_EQ(r.index, 0x0214u);
            EXPECT_EQ(r.value, static_cast<uint16_t>(address + at)) << "piece at offset " << at;
            EXPECT_LE(r.length, kStackLimit);
            EXPECT_GT(r.length, 0u);
            at += r.length;
        }
        EXPECT_EQ(at, size) << seen.bus.size() << " request(s) on the bus";
    }
};

TEST_P(KernelBoardSplit, AnEepromTransferAboveTheLimitIsSplitByAddressOrRefused) {
    const uint16_t address = GetParam().first;
    const size_t size = GetParam().second;
    const std::vector<uint8_t> data = Pattern(size, static_cast<unsigned>(size));
    std::vector<uint8_t> back(size);
    const bool written =
        WriteEEPROM(device_, 0, address, const_cast<uint8_t*>(data.data()), static_cast<uint16_t>(size));
    ExpectAnswerOnTheBus(written, kOut, address, size);
    const bool read = ReadEEPROM(device_, 0, address, back.data(), static_cast<uint16_t>(size));
    ExpectAnswerOnTheBus(read, kIn, address, size);
    if (written && read) {
        EXPECT_EQ(back, data);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, KernelBoardSplit,
                         ::testing::Values(std::make_pair(uint16_t{0x0100}, size_t{4097}),
                                           std::make_pair(uint16_t{0x0000}, size_t{65535})));

// A SWIF write carries no address: above the limit it is refused before
// anything is sent, with a message that names the limit.
class KernelBoardRefusal : public KernelBoard, public ::testing::WithParamInterface<size_t> {};

TEST_P(KernelBoardRefusal, ASwifWriteAboveTheLimitIsRefusedWithNothingOnTheBus) {
    ASSERT_TRUE(ConfigureSWIF(device_));
    ASSERT_TRUE(StartSWIF(device_));
    BusAndBoard();
    std::vector<uint8_t> data = Pattern(GetParam(), 1);
    EXPECT_FALSE(WriteSWIF(device_, data.data(), static_cast<uint32_t>(data.size())));
    const std::string text = Output();
    const Seen seen = BusAndBoard();
    EXPECT_EQ(seen.bus, std::vector<Request>{});
    EXPECT_EQ(seen.board, std::vector<Request>{});
    EXPECT_NE(text.find("4096"), std::string::npos) << "the message names the limit: " << text;
}

INSTANTIATE_TEST_SUITE_P(Sizes, KernelBoardRefusal, ::testing::Values(size_t{4097}, size_t{65535}));

// ---- the board leaving and coming back ----------------------------------------

class KernelBoardDownload : public KernelBoard, public ::testing::WithParamInterface<size_t> {};

TEST_P(KernelBoardDownload, ADownloadEndsWithTheBoardBackAndRunningTheImage) {
    const size_t size = GetParam();
    const std::vector<uint8_t> image = Pattern(size, 9);
    const char* tmp = std::getenv("TMPDIR");
    const std::string path = std::string(tmp ? tmp : "/tmp") + "/board-image-" + std::to_string(size) + ".bin";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    const uint32_t restarts = Le32(&Info()[gadget::info::kRestarts]);
    Requests();
    const double start = Now();
    EXPECT_EQ(InstallFirmware(device_, path.c_str()), 1);
    const double took = Now() - start;
    EXPECT_LT(took, kRestartBound);

    // Start, the chunks at their addresses, finish; the board left and was
    // back before the result.
    std::vector<Request> expected = {{kOut, kCode, 0, 0, 1}};
    for (size_t at = 0; at < size; at += 1024)
        expected.push_back({kOut, kCode, static_cast<unsigned>(at & 0xFFFF), static_cast<unsigned>(at >> 16),
                            static_cast<unsigned>(std::min<size_t>(1024, size - at))});
    expected.push_back({kOut, kCode, 0, 0, 1});
    std::vector<std::string> lines = NewLines();
    std::vector<Request> got;
    std::string events;
    for (const std::string& line : lines) {
        Request r{};
        if (std::sscanf(line.c_str(), "setup %x %x %x %x %x", &r.type, &r.request, &r.value, &r.index, &r.length) == 5)
            got.push_back(r);
        else if (line == "leave" || line == "back")
            events += line + " ";
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(events, "leave back ");

    // The same device object reaches the restarted board.
    const std::vector<uint8_t> info = Info();
    EXPECT_EQ(Le32(&info[gadget::info::kImageSize]), size);
    EXPECT_EQ(Le32(&info[gadget::info::kImageCrc]), gadget::Crc32(image.data(), image.size()));
    EXPECT_EQ(Le32(&info[gadget::info::kRestarts]), restarts + 1);
    std::fprintf(stderr, "download of %zu bytes: %.2f s\n", size, took);
}

INSTANTIATE_TEST_SUITE_P(Sizes, KernelBoardDownload, ::testing::Values(size_t{0}, size_t{5000}, size_t{70000}));

TEST_F(KernelBoard, AResetBoardIsReachedAgainThroughTheSameDevice) {
    const uint32_t restarts = Le32(&Info()[gadget::info::kRestarts]);
    Requests();
    EXPECT_TRUE(ResetTavik(device_));
    EXPECT_EQ(Requests(), (std::vector<Request>{{kOut, kCode, 0x0101, 0x0100, 4}}));
    struct timespec away = {1, 500 * 1000 * 1000};
    nanosleep(&away, nullptr);
    ASSERT_TRUE(WaitForBoard());
    EXPECT_EQ(Le32(&Info()[gadget::info::kRestarts]), restarts + 1);
}

TEST_F(KernelBoard, AnUnplugDuringARequestFailsItAndTheBoardIsReachedWhenBack) {
    uint8_t data[16] = {};
    const double start = Now();
    EXPECT_FALSE(ReadEEPROM(device_, kUnplugSelector, 0, data, sizeof data));
    EXPECT_LT(Now() - start, kTransferBound);
    EXPECT_NE(Output().find("ERROR Reading EEPROM"), std::string::npos);
    ASSERT_TRUE(WaitForBoard());
    EXPECT_TRUE(ReadEEPROM(device_, 0, 0, data, sizeof data));
}

TEST_F(KernelBoard, ASlowAnswerWithinTheTimeOutIsTaken) {
    uint8_t value[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    const double start = Now();
    EXPECT_TRUE(ReadLocalReg(device_, kSlowReg, value));
    EXPECT_GE(Now() - start, kSlowSeconds - 0.1);
    EXPECT_EQ(std::vector<uint8_t>(value, value + 4), std::vector<uint8_t>(4, 0));
}

// The host gives up on the late answer; the board's next request is answered.
TEST_F(KernelBoard, AnAnswerPastTheTimeOutFailsTheRequestAndTheNextIsTaken) {
    uint8_t value[4] = {};
    const double start = Now();
    EXPECT_FALSE(ReadLocalReg(device_, kTooSlowReg, value));
    EXPECT_LT(Now() - start, kTransferBound);
    EXPECT_NE(Output().find("ERROR Reading Register(s)"), std::string::npos);
    uint8_t reg[4] = {1, 2, 3, 4};
    EXPECT_TRUE(WriteLocalReg(device_, 0x0020, reg));
    EXPECT_TRUE(ReadLocalReg(device_, 0x0020, value));
    EXPECT_EQ(std::vector<uint8_t>(value, value + 4), std::vector<uint8_t>(reg, reg + 4));
}

TEST_F(KernelBoard, ASecondInitTavikReachesTheSameBoard) {
    uint8_t first[gadget::kSystemInfoSize] = {};
    ASSERT_TRUE(GetSystemInformation(device_, first));
    ASSERT_TRUE(InitTavik());
    ASSERT_EQ(GetDeviceCount(), 1);
    USB_Device* again = OpenDevice(0);
    ASSERT_NE(again, nullptr);
    uint8_t second[gadget::kSystemInfoSize] = {};
    EXPECT_TRUE(GetSystemInformation(again, second));
    EXPECT_EQ(std::vector<uint8_t>(first, first + 16), std::vector<uint8_t>(second, second + 16));
    // The first library object's device lives on and reaches the board too.
    EXPECT_TRUE(GetSystemInformation(device_, first));
    EXPECT_EQ(Requests().size(), 3u);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
