// The firmware download end to end: the file, the chunks on the emulated
// board's log, the console text, the board's restart and return.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "board/firmware_image.h"
#include "board_fixture.h"

namespace {

using emu::Event;

const std::string kWaitText = "\nWaiting for device to come back (ESC to skip)  Waiting for device (0)...";

class FirmwareTest : public BoardTest {
protected:
    void TearDown() override {
        if (!path_.empty()) std::remove(path_.c_str());
        BoardTest::TearDown();
    }

    // An image of `size` bytes of a pattern that shows misplaced chunks.
    const char* Image(size_t size) {
        image_.resize(size);
        for (size_t i = 0; i < size; ++i) image_[i] = static_cast<uint8_t>((i * 7) ^ (i >> 10));
        path_ = ::testing::TempDir() + "board_image_" + std::to_string(::getpid()) + ".bin";
        std::ofstream(path_, std::ios::binary).write(reinterpret_cast<const char*>(image_.data()),
                                                     static_cast<std::streamsize>(size));
        return path_.c_str();
    }

    static std::string Dots(size_t n) { return std::string(n, '.'); }

    std::vector<uint8_t> image_;
    std::string path_;
};

TEST_F(FirmwareTest, MissingImageSendsNothing) {
    EXPECT_EQ(InstallFirmware(device_, "/nonexistent/dir/image.bin"), 0);
    EXPECT_EQ(Output(), "The file '/nonexistent/dir/image.bin' was not opened\n");
    EXPECT_TRUE(emu::Bus().events.empty());
    // The device object is as it was: still connected.
    uint8_t reg[4];
    EXPECT_TRUE(ReadLocalReg(device_, 0, reg));
}

// Names that open for reading on some systems without being an image: a
// directory (which fails only at its first read) and Windows' null device
// (which reads as empty; elsewhere it is a missing file).
TEST_F(FirmwareTest, PathThatIsNoRegularFileWasNotOpened) {
    for (const std::string& path : {::testing::TempDir(), std::string("NUL")}) {
        EXPECT_EQ(InstallFirmware(device_, path.c_str()), 0) << path;
        EXPECT_EQ(Output(), "The file '" + path + "' was not opened\n");
    }
    EXPECT_TRUE(emu::Bus().events.empty());
    EXPECT_EQ(board().restarts, 0);
    uint8_t reg[4];
    EXPECT_TRUE(ReadLocalReg(device_, 0, reg));
}

// An image whose reads fail from the given one on (1-based).
class FailingImage : public board::ImageReader {
public:
    FailingImage(size_t size, int failingRead) : left_(size), failingRead_(failingRead) {}
    int64_t Read(uint8_t* buffer, size_t size) override {
        if (++reads_ >= failingRead_) return -1;
        const size_t n = std::min(size, left_);
        std::fill(buffer, buffer + n, static_cast<uint8_t>(reads_));
        left_ -= n;
        return static_cast<int64_t>(n);
    }

private:
    size_t left_;
    int failingRead_;
    int reads_ = 0;
};

TEST_F(FirmwareTest, ImageUnreadableFromTheStartSendsNothing) {
    EXPECT_EQ(board::InstallImage(device_, "image.bin", std::make_unique<FailingImage>(5000, 1)), 0);
    EXPECT_EQ(Output(), "The file 'image.bin' was not opened\n");
    EXPECT_TRUE(emu::Bus().events.empty());
    EXPECT_EQ(board().restarts, 0);
}

// Chunks already went out: the board has part of an image, and is restarted
// and waited for as after a failed chunk.
TEST_F(FirmwareTest, ReadErrorMidImageEndsTheDownloadLikeAFailedChunk) {
    EXPECT_EQ(board::InstallImage(device_, "image.bin", std::make_unique<FailingImage>(5000, 3)), 0);
    EXPECT_EQ(Output(), "\n" + Dots(3) + "\n\nERROR Writing Flash Image 0000, 0800" + kWaitText);

    const auto log = transfers();
    ASSERT_EQ(log.size(), 4u);  // start, the two chunks read, finish
    EXPECT_EQ(log[0].data, std::vector<uint8_t>{0x01});
    EXPECT_EQ(log[2].value, 0x0400);
    EXPECT_EQ(log[2].data, std::vector<uint8_t>(1024, 2));
    EXPECT_EQ(log[3].data, std::vector<uint8_t>{0x00});
    EXPECT_EQ(board().restarts, 1);
    EXPECT_EQ(emu::Bus().Count(Event::Close), 1);
    EXPECT_EQ(emu::Bus().events.back().kind, Event::Open);
    EXPECT_EQ(emu::Bus().events.back().result, 1);
}

TEST_F(FirmwareTest, EmptyImageStartsFinishesAndWaitsForTheBoard) {
    board().absentEnumerations = 2;
    EXPECT_EQ(InstallFirmware(device_, Image(0)), 1);
    EXPECT_EQ(Output(), "\n." + kWaitText);

    const auto log = transfers();
    ASSERT_EQ(log.size(), 2u);
    for (const auto& t : log) {
        EXPECT_EQ(t.requestType, 0x40);
        EXPECT_EQ(t.request, 0xA0);
        EXPECT_EQ(t.value, 0);
        EXPECT_EQ(t.index, 0);
        EXPECT_EQ(t.length, 1);
    }
    EXPECT_EQ(log[0].data, std::vector<uint8_t>{0x01});
    EXPECT_EQ(log[1].data, std::vector<uint8_t>{0x00});

    // Closed, 1500 ms, then a listing every 500 ms until the board is back
    // on the third, where the same device object is connected again.
    std::vector<std::pair<Event::Kind, uint64_t>> after;
    for (const auto& e : emu::Bus().events)
        if (e.kind != Event::Control) after.emplace_back(e.kind, e.sleptMs);
    const std::vector<std::pair<Event::Kind, uint64_t>> expected = {
        {Event::Close, 0}, {Event::List, 2000}, {Event::List, 2500},
        {Event::List, 3000}, {Event::Open, 3000}};
    EXPECT_EQ(after, expected);
    EXPECT_EQ(board().restarts, 1);
    uint8_t reg[4];
    EXPECT_TRUE(ReadLocalReg(device_, 0, reg));
}

struct ImageCase {
    size_t size;
    std::vector<uint32_t> someAddresses;  // chunk addresses expected among the sent ones
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.size << " bytes"; }

class FirmwareImageTest : public FirmwareTest, public ::testing::WithParamInterface<ImageCase> {};

TEST_P(FirmwareImageTest, GoesInKilobyteChunksAtConsecutiveAddresses) {
    const size_t size = GetParam().size;
    const size_t chunks = (size + 1023) / 1024;
    EXPECT_EQ(InstallFirmware(device_, Image(size)), 1);
    EXPECT_EQ(Output(), "\n" + Dots(chunks + 1) + kWaitText);
    EXPECT_EQ(board().firmware, image_);

    const auto log = transfers();
    ASSERT_EQ(log.size(), chunks + 2);
    for (size_t i = 0; i < chunks; ++i) {
        const emu::Transfer& t = log[i + 1];
        const uint32_t address = static_cast<uint32_t>(i * 1024);
        const uint16_t n = static_cast<uint16_t>(std::min<size_t>(1024, size - address));
        EXPECT_EQ(t.requestType, 0x40);
        EXPECT_EQ(t.value, address & 0xFFFF) << "chunk " << i;
        EXPECT_EQ(t.index, address >> 16) << "chunk " << i;
        EXPECT_EQ(t.length, n);
    }
    for (uint32_t a : GetParam().someAddresses)
        EXPECT_NE(std::find(board().chunkAddresses.begin(), board().chunkAddresses.end(), a),
                  board().chunkAddresses.end());
}

INSTANTIATE_TEST_SUITE_P(Board, FirmwareImageTest,
                         ::testing::Values(ImageCase{1024, {0}}, ImageCase{2 * 1024 + 452, {0, 1024, 2048}},
                                           ImageCase{70000, {65536, 68608}}));

TEST_F(FirmwareTest, ChunkAt64KiBGoesWithIndexOne) {
    ASSERT_EQ(InstallFirmware(device_, Image(70000)), 1);
    const auto log = transfers();
    const emu::Transfer& chunk = log[1 + 64];
    EXPECT_EQ(chunk.value, 0x0000);
    EXPECT_EQ(chunk.index, 0x0001);
    EXPECT_EQ(chunk.length, 1024);
}

TEST_F(FirmwareTest, FailedChunkEndsTheDownloadAndIsNoSuccess) {
    // Transfer 1 is the start; chunk 65 (address 0x10400) is transfer 67.
    board().faults.FailCall(67);
    EXPECT_EQ(InstallFirmware(device_, Image(70000)), 0);
    EXPECT_EQ(Output(), "\n" + Dots(66) + "\n\nERROR Writing Flash Image 0001, 0400" + kWaitText);

    const auto log = transfers();
    ASSERT_EQ(log.size(), 68u);
    EXPECT_FALSE(log[66].ok);
    EXPECT_EQ(log[66].value, 0x0400);
    EXPECT_EQ(log[66].index, 0x0001);
    EXPECT_EQ(log[67].data, std::vector<uint8_t>{0x00});  // the finish still goes
    EXPECT_EQ(board().chunkAddresses.back(), 64u * 1024);
    // The board restarts and comes back as after a complete download.
    EXPECT_EQ(emu::Bus().Count(Event::Close), 1);
    EXPECT_EQ(emu::Bus().events.back().kind, Event::Open);
    EXPECT_EQ(emu::Bus().events.back().result, 1);
}

// The address has 24 bits: a chunk past 16 MiB has no address of its own and
// would land on the image's first bytes. It is refused like a failed chunk.
TEST_F(FirmwareTest, ImageLongerThanTheAddressSpaceStopsAtItsEnd) {
    constexpr size_t kAddressSpace = size_t{1} << 24;
    constexpr size_t kChunks = kAddressSpace / 1024;
    EXPECT_EQ(InstallFirmware(device_, Image(kAddressSpace + 10)), 0);
    EXPECT_EQ(Output(), "\n" + Dots(kChunks + 1) + "\n\nERROR Writing Flash Image 0100, 0000" + kWaitText);

    const auto log = transfers();
    ASSERT_EQ(log.size(), kChunks + 2);  // start, every chunk below 16 MiB, finish
    EXPECT_EQ(log.back().data, std::vector<uint8_t>{0x00});
    ASSERT_EQ(board().firmware.size(), kAddressSpace);
    EXPECT_TRUE(std::equal(board().firmware.begin(), board().firmware.end(), image_.begin()))
        << "the image's start was overwritten";
    EXPECT_EQ(board().chunkAddresses.back(), kAddressSpace - 1024);
}

TEST_F(FirmwareTest, FailedStartAndFinishAreNotLookedAt) {
    board().faults.FailCall(1);
    // The board never saw the start, so it takes no chunk and never restarts.
    board().absentEnumerations = 0;
    EXPECT_EQ(InstallFirmware(device_, Image(10)), 0);
    EXPECT_EQ(Output(), "\n.\n\nERROR Writing Flash Image 0000, 0000" + kWaitText);
    EXPECT_EQ(transfers().size(), 3u);
}

TEST_F(FirmwareTest, WaitForABoardThatNeverReturnsIsBounded) {
    board().absentEnumerations = -1;
    emu::Console().terminal = false;  // a host fed from a pipe: the keyboard is not read
    emu::Console().escapeAtPoll = 1;
    EXPECT_EQ(InstallFirmware(device_, Image(0)), 0);
    EXPECT_EQ(Output(), "\n." + kWaitText);
    const int enumerations = emu::Bus().Count(Event::List);
    EXPECT_GE(enumerations, 20);
    EXPECT_LE(emu::Clock().sleptMs, 1500u + 60000u);
    // Init fails on the absent board; the object is left without a
    // connection, and its requests fail.
    const auto& events = emu::Bus().events;
    ASSERT_GE(events.size(), 1u);
    EXPECT_EQ(events.back().kind, Event::Open);
    EXPECT_EQ(events.back().result, 0);
    uint8_t reg[4];
    EXPECT_FALSE(ReadLocalReg(device_, 0, reg));
}

TEST_F(FirmwareTest, EscapeSkipsTheWait) {
    board().absentEnumerations = -1;
    emu::Console().escapeAtPoll = 3;
    EXPECT_EQ(InstallFirmware(device_, Image(0)), 0);
    EXPECT_EQ(emu::Bus().Count(Event::List), 3);
    EXPECT_EQ(emu::Clock().sleptMs, 1500u + 3 * 500u);
}

TEST_F(FirmwareTest, NullDeviceSendsNothing) {
    EXPECT_EQ(InstallFirmware(nullptr, Image(10)), 0);
    EXPECT_EQ(Output(), "");
    EXPECT_TRUE(emu::Bus().events.empty());
}

}  // namespace
