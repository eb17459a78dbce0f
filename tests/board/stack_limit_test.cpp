// Requests longer than the system's USB stack carries in one control
// transfer (usbfs: 4096 bytes): an EEPROM access, which carries its own
// address, goes as pieces that the board sees as the one request would have
// moved its address counter; a SWIF write, which carries none, is refused
// before anything is sent, saying why.
#include <numeric>
#include <vector>

#include "board_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Piece {
    uint16_t value;
    uint16_t length;
};

struct EepromCase {
    const char* name;
    bool write;
    uint16_t address;
    uint16_t length;
    uint16_t stackLimit;
    std::vector<Piece> pieces;
    bool ok;
    const char* failText;  // after the access text, when not ok
};

void PrintTo(const EepromCase& c, std::ostream* os) { *os << c.name; }

class EepromPiecesTest : public BoardTest, public ::testing::WithParamInterface<EepromCase> {};

TEST_P(EepromPiecesTest, GoesAsPiecesAtConsecutiveAddresses) {
    const EepromCase& c = GetParam();
    emu::Bus().maxControlLength = c.stackLimit;
    Bytes& rom = board().eeproms[0x14];
    std::iota(rom.begin(), rom.end(), uint8_t{0});
    Bytes data(c.length);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
    const Bytes sent = data;

    const bool ok = c.write ? WriteEEPROM(device_, 0, c.address, data.data(), c.length)
                            : ReadEEPROM(device_, 0, c.address, data.data(), c.length);
    EXPECT_EQ(ok, c.ok);
    const std::string access = std::string("\n\nEEPROM ") + (c.write ? "Write" : "Read") + " Access... 00, " +
                               std::to_string(c.length);
    EXPECT_EQ(Output(), access + (c.ok ? "" : c.failText) + "\n");

    const auto log = transfers();
    ASSERT_EQ(log.size(), c.pieces.size());
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].value, c.pieces[i].value) << i;
        EXPECT_EQ(log[i].length, c.pieces[i].length) << i;
        EXPECT_EQ(log[i].index, 0x0214) << i;
        EXPECT_LE(log[i].length, c.stackLimit) << i;
    }
    // What went through is what the one request would have moved.
    size_t moved = 0;
    for (const auto& t : log) moved += t.data.size();
    for (size_t i = 0; i < moved; ++i) {
        const uint8_t inRom = rom[c.address + i];
        ASSERT_EQ(c.write ? inRom : data[i], c.write ? sent[i] : static_cast<uint8_t>(c.address + i)) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Board, EepromPiecesTest,
    ::testing::Values(
        EepromCase{"ReadAtTheLimit", false, 0x0100, 4096, 4096, {{0x0100, 4096}}, true, ""},
        EepromCase{"ReadOverTheLimit", false, 0x0100, 10000, 4096,
                   {{0x0100, 4096}, {0x1100, 4096}, {0x2100, 1808}}, true, ""},
        EepromCase{"WriteOverTheLimit", true, 0x0010, 4097, 4096, {{0x0010, 4096}, {0x1010, 1}}, true, ""},
        EepromCase{"WriteLongest", true, 0x0000, 65535, 4096,
                   {{0x0000, 4096}, {0x1000, 4096}, {0x2000, 4096}, {0x3000, 4096}, {0x4000, 4096},
                    {0x5000, 4096}, {0x6000, 4096}, {0x7000, 4096}, {0x8000, 4096}, {0x9000, 4096},
                    {0xA000, 4096}, {0xB000, 4096}, {0xC000, 4096}, {0xD000, 4096}, {0xE000, 4096},
                    {0xF000, 4095}},
                   true, ""},
        // The one read would have come back short at the EEPROM's end.
        EepromCase{"ReadPastTheEnd", false, 0xF000, 8192, 4096, {{0xF000, 4096}}, false,
                   "\n\nERROR Reading EEPROM 4096 0214"},
        // A stack that carries the whole request (WinUSB) takes it whole.
        EepromCase{"ReadWholeWhereTheStackCarriesIt", false, 0x0100, 10000, 0xFFFF, {{0x0100, 10000}}, true, ""}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(BoardTest, SwifWriteOverTheStackLimitIsRefusedBeforeAnythingIsSent) {
    emu::Bus().maxControlLength = 4096;
    std::vector<uint8_t> buffer(4097, 'x');
    buffer[3] = 0;
    EXPECT_FALSE(WriteSWIF(device_, buffer.data(), 4097));
    EXPECT_EQ(Output(),
              "Buffer = xxx, len = 4097 ----- ERROR (the system's USB stack limits a request to 4096 bytes)");
    EXPECT_TRUE(transfers().empty());
    EXPECT_TRUE(board().swifWrites.empty());

    EXPECT_TRUE(WriteSWIF(device_, buffer.data(), 4096));
    ASSERT_EQ(board().swifWrites.size(), 1u);
    EXPECT_EQ(board().swifWrites[0].size(), 4096u);
}

}  // namespace
