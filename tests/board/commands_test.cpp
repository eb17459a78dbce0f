// The peripheral commands end to end: each export's one request on the
// emulated board's log, and its console text byte for byte, on success and
// on a failed transfer.
#include <functional>
#include <vector>

#include "board_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Command {
    const char* name;
    std::function<bool(USB_Device*)> call;
    uint8_t requestType;
    uint16_t value, index, length;
    Bytes sent;  // data stage of a write
    const char* okText;
    const char* failText;
};

uint8_t g_eeprom[16];
uint8_t g_writeData[8] = {1, 2, 3, 4, 5, 6, 7, 8};
int8_t g_spiByte;
uint8_t g_reg[4];
uint8_t g_reg42[4] = {0x2A, 0, 0, 0};
uint8_t g_regAllOnes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
uint8_t g_swif[] = "hello";

void PrintTo(const Command& c, std::ostream* os) { *os << c.name; }

const std::vector<Command>& Commands() {
    static const std::vector<Command> table = {
        {"ReadEEPROM", [](USB_Device* d) { return ReadEEPROM(d, 0, 0x0010, g_eeprom, 16); }, 0xC0, 0x0010, 0x0214, 16,
         {}, "\n\nEEPROM Read Access... 00, 16\n",
         "\n\nEEPROM Read Access... 00, 16\n\nERROR Reading EEPROM 0 0214\n"},
        {"WriteEEPROM", [](USB_Device* d) { return WriteEEPROM(d, 0, 0x0100, g_writeData, 8); }, 0x40, 0x0100, 0x0214,
         8, Bytes(g_writeData, g_writeData + 8), "\n\nEEPROM Write Access... 00, 8\n",
         "\n\nEEPROM Write Access... 00, 8\n\nERROR Writing EEPROM 8 0214\n"},
        {"ConfigSPI", [](USB_Device* d) { return ConfigSPI(d, 1, 0, 1, 0, 4, 8); }, 0x40, 0x0000, 0x0300, 6,
         {1, 0, 1, 0, 4, 8}, "\n\nSPI Configure... mm=1 csp=0 clkp=1 clkph=0, clkdiv=4 bits=8",
         "\n\nSPI Configure... mm=1 csp=0 clkp=1 clkph=0, clkdiv=4 bits=8\n\nERROR Configuring SPI"},
        {"ConfigSPINegative", [](USB_Device* d) { return ConfigSPI(d, -1, 0, 0, 0, -128, 127); }, 0x40, 0x0000, 0x0300,
         6, {0xFF, 0, 0, 0, 0x80, 0x7F},
         "\n\nSPI Configure... mm=-1 csp=0 clkp=0 clkph=0, clkdiv=-128 bits=127",
         "\n\nSPI Configure... mm=-1 csp=0 clkp=0 clkph=0, clkdiv=-128 bits=127\n\nERROR Configuring SPI"},
        {"SPI_Enable", [](USB_Device* d) { return SPI_Enable(d); }, 0x40, 0x0001, 0x0301, 0, {}, "",
         "\n\nERROR SPI Enable"},
        {"SPI_Disable", [](USB_Device* d) { return SPI_Disable(d); }, 0x40, 0x0000, 0x0301, 0, {}, "",
         "\n\nERROR SPI Disable"},
        {"ReadSPI", [](USB_Device* d) { return ReadSPI(d, static_cast<int8_t>(0x85), &g_spiByte); }, 0xC0, 0xFF85,
         0x0302, 1, {}, "\n\nSPI Read... aa=-123 (0xFFFFFF85) v=-112 (0xFFFFFF90)",
         "\n\nSPI Read... aa=-123 (0xFFFFFF85) \n\nERROR Reading SPI"},
        {"WriteSPI", [](USB_Device* d) { return WriteSPI(d, 0x7F, static_cast<int8_t>(0x80)); }, 0x40, 0x007F, 0x0302,
         1, {0x80}, "\n\nSPI Write... aa=127 (0x7F) v=-128 (0xFFFFFF80)",
         "\n\nSPI Write... aa=127 (0x7F) v=-128 (0xFFFFFF80)\n\nERROR Writing SPI"},
        {"ReadLocalReg", [](USB_Device* d) { return ReadLocalReg(d, 0x0012, g_reg); }, 0xC0, 0x0012, 0x0400, 4,
         {}, "\n\nRegister Read Response... [0012 / 42 (0000002A)]", "\n\nERROR Reading Register(s)"},
        {"WriteLocalReg", [](USB_Device* d) { return WriteLocalReg(d, 0x0012, g_reg42); }, 0x40, 0x0012, 0x0400, 4,
         {0x2A, 0, 0, 0}, "\n\nRegister Write Request... [0012 / 42 (0000002A)]",
         "\n\nRegister Write Request... [0012 / 42 (0000002A)]\n\nERROR Writing Register(s)"},
        {"WriteLocalRegAllOnes", [](USB_Device* d) { return WriteLocalReg(d, 0xBEEF, g_regAllOnes); }, 0x40, 0xBEEF,
         0x0400, 4, {0xFF, 0xFF, 0xFF, 0xFF}, "\n\nRegister Write Request... [BEEF / -1 (FFFFFFFF)]",
         "\n\nRegister Write Request... [BEEF / -1 (FFFFFFFF)]\n\nERROR Writing Register(s)"},
        {"ConfigureSWIF", [](USB_Device* d) { return ConfigureSWIF(d); }, 0x40, 0x0000, 0x1000, 0, {},
         "\n\nSWIF Configure... ", "\n\nSWIF Configure... ERROR"},
        {"StartSWIF", [](USB_Device* d) { return StartSWIF(d); }, 0x40, 0x0000, 0x1001, 0, {},
         "\n\nSWIF Start... ", "\n\nSWIF Start... ERROR"},
        {"StopSWIF", [](USB_Device* d) { return StopSWIF(d); }, 0x40, 0x0000, 0x1002, 0, {},
         "\n\nSWIF Stop... ", "\n\nSWIF Stop... ERROR"},
        {"WriteSWIF", [](USB_Device* d) { return WriteSWIF(d, g_swif, sizeof g_swif); }, 0x40, 0x0000, 0x1003, 6,
         Bytes(g_swif, g_swif + sizeof g_swif), "Buffer = hello, len = 6 ----- ",
         "Buffer = hello, len = 6 ----- ERROR"},
    };
    return table;
}

class CommandTest : public BoardTest, public ::testing::WithParamInterface<std::tuple<Command, bool>> {
protected:
    void SetUp() override {
        BoardTest::SetUp();
        board().localRegs[0x0012] = {0x2A, 0, 0, 0};
        board().spiSlave[0xFF85] = 0x90;
    }
};

TEST_P(CommandTest, SendsItsRequestAndPrintsItsText) {
    const Command& c = std::get<0>(GetParam());
    const bool fail = std::get<1>(GetParam());
    if (fail) board().faults.FailCall(1);

    EXPECT_EQ(c.call(device_), !fail);
    EXPECT_EQ(Output(), fail ? c.failText : c.okText);

    const auto log = transfers();
    ASSERT_EQ(log.size(), 1u);
    const emu::Transfer& t = log[0];
    EXPECT_EQ(t.requestType, c.requestType);
    EXPECT_EQ(t.request, 0xA0);
    EXPECT_EQ(t.value, c.value);
    EXPECT_EQ(t.index, c.index);
    EXPECT_EQ(t.length, c.length);
    if (!t.deviceToHost()) {
        EXPECT_EQ(t.data, c.sent);
    }
    EXPECT_EQ(t.ok, !fail);
}

INSTANTIATE_TEST_SUITE_P(Board, CommandTest, ::testing::Combine(::testing::ValuesIn(Commands()), ::testing::Bool()),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) +
                                    (std::get<1>(p.param) ? "_Fails" : "_Succeeds");
                         });

TEST_F(BoardTest, ReadsReachTheCallersBuffers) {
    board().localRegs[0x0003] = {0x78, 0x56, 0x34, 0x12};
    board().spiSlave[0x0005] = 0x7E;
    uint8_t reg[4] = {};
    int8_t spi = 0;
    ASSERT_TRUE(ReadLocalReg(device_, 0x0003, reg));
    ASSERT_TRUE(ReadSPI(device_, 5, &spi));
    EXPECT_EQ(Bytes(reg, reg + 4), (Bytes{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(spi, 0x7E);
    EXPECT_EQ(Output(), "\n\nRegister Read Response... [0003 / 305419896 (12345678)]"
                        "\n\nSPI Read... aa=5 (0x05) v=126 (0x7E)");
}

TEST_F(BoardTest, WritesReachTheBoard) {
    int8_t config[6] = {1, 0, 1, 0, 4, 8};
    uint8_t reg[4] = {1, 2, 3, 4};
    uint8_t swif[3] = {'a', 'b', 0};
    ASSERT_TRUE(ConfigSPI(device_, 1, 0, 1, 0, 4, 8));
    ASSERT_TRUE(SPI_Enable(device_));
    EXPECT_TRUE(board().spiEnabled);
    ASSERT_TRUE(WriteSPI(device_, -2, 0x33));
    ASSERT_TRUE(SPI_Disable(device_));
    EXPECT_FALSE(board().spiEnabled);
    ASSERT_TRUE(WriteLocalReg(device_, 0x0400, reg));
    ASSERT_TRUE(ConfigureSWIF(device_));
    ASSERT_TRUE(StartSWIF(device_));
    EXPECT_TRUE(board().swifStarted);
    ASSERT_TRUE(WriteSWIF(device_, swif, 3));
    ASSERT_TRUE(StopSWIF(device_));

    EXPECT_TRUE(std::equal(config, config + 6, board().spiConfig.begin()));
    EXPECT_EQ(board().spiSlave.at(0xFFFE), 0x33);
    EXPECT_EQ(board().localRegs.at(0x0400), (std::array<uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_TRUE(board().swifConfigured);
    EXPECT_FALSE(board().swifStarted);
    ASSERT_EQ(board().swifWrites.size(), 1u);
    EXPECT_EQ(board().swifWrites[0], (Bytes{'a', 'b', 0}));
}

struct EepromSelector {
    uint8_t selector;
    uint16_t index;
};

void PrintTo(const EepromSelector& e, std::ostream* os) { *os << "selector " << int(e.selector); }

class EepromSelectorTest : public BoardTest, public ::testing::WithParamInterface<EepromSelector> {};

TEST_P(EepromSelectorTest, PicksTheDeviceCode) {
    board().eeproms[0x50].assign(256, 0);
    uint8_t out[3] = {0xA1, 0xB2, 0xC3};
    uint8_t in[3] = {};
    ASSERT_TRUE(WriteEEPROM(device_, GetParam().selector, 0x0020, out, 3));
    ASSERT_TRUE(ReadEEPROM(device_, GetParam().selector, 0x0020, in, 3));
    EXPECT_EQ(Bytes(in, in + 3), Bytes(out, out + 3));
    const auto log = transfers();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].index, GetParam().index);
    EXPECT_EQ(log[1].index, GetParam().index);
    const uint8_t code = static_cast<uint8_t>(GetParam().index);
    EXPECT_EQ(board().eeproms.at(code)[0x20], 0xA1);
}

INSTANTIATE_TEST_SUITE_P(Board, EepromSelectorTest,
                         ::testing::Values(EepromSelector{0, 0x0214}, EepromSelector{1, 0x0216},
                                           EepromSelector{0x50, 0x0250}, EepromSelector{0x16, 0x0216},
                                           EepromSelector{0x14, 0x0214}));

TEST_F(BoardTest, ShortEepromReadFailsWithTheCountReceived) {
    board().eeproms[0x50].assign(256, 0x11);
    uint8_t data[16] = {};
    EXPECT_FALSE(ReadEEPROM(device_, 0x50, 0x00F8, data, 16));
    EXPECT_EQ(Output(), "\n\nEEPROM Read Access... 00, 16\n\nERROR Reading EEPROM 8 0250\n");
}

TEST_F(BoardTest, SwifBufferIsShownUpToItsZeroByteAndNeverPastLen) {
    // Exactly len bytes on the heap, no zero among them: a read past them is
    // caught by the address sanitizer.
    std::vector<uint8_t> noZero = {'A', 'B', 'C', 'D'};
    std::vector<uint8_t> early = {'x', 'y', 0, 'z'};
    EXPECT_TRUE(WriteSWIF(device_, noZero.data(), static_cast<uint32_t>(noZero.size())));
    EXPECT_TRUE(WriteSWIF(device_, early.data(), static_cast<uint32_t>(early.size())));
    EXPECT_EQ(Output(), "Buffer = ABCD, len = 4 ----- Buffer = xy, len = 4 ----- ");
    ASSERT_EQ(board().swifWrites.size(), 2u);
    EXPECT_EQ(board().swifWrites[1], early);
}

TEST_F(BoardTest, SwifBufferLongerThanOneRequestIsRefused) {
    std::vector<uint8_t> big(0x10000, 0);
    EXPECT_FALSE(WriteSWIF(device_, big.data(), static_cast<uint32_t>(big.size())));
    EXPECT_EQ(Output(), "Buffer = , len = 65536 ----- ERROR");
    EXPECT_TRUE(transfers().empty());
}

TEST_F(BoardTest, NullBuffersFailWithoutTouchingMemory) {
    EXPECT_FALSE(ReadEEPROM(device_, 0, 0, nullptr, 4));
    EXPECT_FALSE(WriteEEPROM(device_, 0, 0, nullptr, 4));
    EXPECT_FALSE(ReadSPI(device_, 1, nullptr));
    EXPECT_FALSE(ReadLocalReg(device_, 1, nullptr));
    EXPECT_FALSE(WriteLocalReg(device_, 1, nullptr));
    EXPECT_FALSE(WriteSWIF(device_, nullptr, 4));
    EXPECT_EQ(Output(),
              "\n\nEEPROM Read Access... 00, 4\n\nERROR Reading EEPROM 0 0214\n"
              "\n\nEEPROM Write Access... 00, 4\n\nERROR Writing EEPROM 4 0214\n"
              "\n\nSPI Read... aa=1 (0x01) \n\nERROR Reading SPI"
              "\n\nERROR Reading Register(s)"
              "\n\nERROR Writing Register(s)"
              "Buffer = , len = 4 ----- ERROR");
    EXPECT_TRUE(transfers().empty()) << "refused before anything reached the bus";
}

}  // namespace
