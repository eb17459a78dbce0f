// The request operations end to end: from the module's entry points through
// the device table to the blocks the emulated driver receives, with simulated
// chips answering behind it.
#include "contract/phy_id.h"
#include "diag_fixture.h"

#include "diag/diag_backend.h"
#include "module/device_table.h"
#include "sim/chips.h"

#include <functional>

namespace diagtest {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Le(std::initializer_list<uint32_t> words) {
    Bytes bytes;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
    return bytes;
}

// One device object with three ports; the first has a gigabit chip at port 0
// and a 10/100 chip at port 1.
class DiagAccessTest : public DiagTest {
protected:
    static constexpr uint32_t kFirstPortId = 0x0A0B0C51;
    static constexpr uint32_t kAddress = 0x200;

    void SetUp() override {
        device = &driver.AddDevice(kDeviceNames[3]);
        emu::DiagEmuPort& first = AddPort(*device, kFirstPortId, 2, 0x31, 0);
        first.phys = {&gig, &fast};
        AddPort(*device, 0x52, 1, 0x32);
        AddPort(*device, 0x53, 1, 0x33);
        rows = Configure();
        ASSERT_EQ(rows.size(), 3u);
        requestsAtStart = driver.log.size();
    }

    // The requests sent after the configuration run.
    std::vector<emu::DiagLoggedRequest> Sent() const {
        return {driver.log.begin() + static_cast<long>(requestsAtStart), driver.log.end()};
    }
    emu::DiagEmuPort& FirstPort() { return device->ports[0]; }

    SolenPort gig;
    MirelPort fast;
    emu::DiagEmuDevice* device = nullptr;
    std::vector<DeviceListing> rows;
    size_t requestsAtStart = 0;
};

TEST_F(DiagAccessTest, PhyRegisterBlocksCarryPortIdPortAndRegister) {
    int value = -1;
    EXPECT_EQ(ModulePhyReadReg(rows[0].deviceHandle, 1, 2, &value), 0);
    EXPECT_EQ(value, VendorIdHigh);  // the 10/100 chip's identifier

    // Only the low 16 bits of the value travel; the broadcast flag in the port
    // goes to the driver unchanged and reaches both chips.
    EXPECT_EQ(ModulePhyWriteReg(rows[0].deviceHandle, BroadcastFlag | 1, 0x18, 0x7ABCD), 0);
    EXPECT_EQ(gig.regs[0x18], 0xABCD);
    EXPECT_EQ(fast.regs[0x18], 0xABCD);

    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].code, 0x222000u);
    EXPECT_EQ(sent[0].in, (Bytes{0x51, 0x0C, 0x0B, 0x0A, 1, 0, 0, 0, 2, 0, 0, 0}));
    EXPECT_EQ(sent[0].outSize, 4u);
    EXPECT_EQ(sent[1].code, 0x222040u);
    EXPECT_EQ(sent[1].in, Le({kFirstPortId, 0x40000001, 0x18, 0xABCD}));
    EXPECT_EQ(sent[1].outSize, 0u);
}

// The port word reaches the driver as the script gave it, whatever of it the
// client reads as clause 45 (bit 29 and the MMD in bits 20 to 16) and
// whatever bits it does not know.
TEST_F(DiagAccessTest, ThePortWordReachesTheDriverUnchanged) {
    const uint32_t words[] = {0x20070000u, 0x601F0001u, 0x00050002u, 0x80000000u};
    for (uint32_t word : words) {
        int value = 0;
        ModulePhyReadReg(rows[0].deviceHandle, static_cast<int>(word), 0x10, &value);
        ModulePhyWriteReg(rows[0].deviceHandle, static_cast<int>(word), 0x10, 0);
    }
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 8u);
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(sent[i].Word(1), words[i / 2]) << i;
}

TEST_F(DiagAccessTest, RegisterReadKeepsTheLowSixteenBitsOfTheReply) {
    struct Case {
        const char* what;
        uint32_t highBits;
        bool shortReply;
        int expected;
    };
    const Case kCases[] = {
        {"upper half set", 0xFFFF, false, VendorIdHigh},
        {"upper half mixed", 0x8001, false, VendorIdHigh},
        {"reply left unwritten", 0, true, 0},
    };
    for (const Case& c : kCases) {
        device->phyReplyHighBits = c.highBits;
        device->shortReplies = c.shortReply;
        int value = -1;
        EXPECT_EQ(ModulePhyReadReg(rows[0].deviceHandle, 0, 2, &value), 0) << c.what;
        EXPECT_EQ(value, c.expected) << c.what;
    }
}

// Every operation sends exactly one request here; failing it gives 1, and the
// two register reads store the failure marker.
TEST_F(DiagAccessTest, AFailedRequestGivesOneAndTheReadMarkers) {
    uint16_t phy = 0;
    uint32_t mac = 0;
    uint8_t buffer[8] = {};
    struct Case {
        const char* what;
        uint32_t code;
        std::function<int()> call;
    };
    const Case kCases[] = {
        {"phy read", 0x222000, [&] { return DiagReadReg(0, 0, 1, &phy); }},
        {"phy write", 0x222040, [&] { return DiagWriteReg(0, 0, 1, 5); }},
        {"mem read", 0x2220C0, [&] { return DiagReadMem(0, 0, kAddress, 8, buffer); }},
        {"mem write", 0x222100, [&] { return DiagWriteMem(0, 0, kAddress, 8, buffer); }},
        {"mac read", 0x222140, [&] { return DiagMacReadReg(0, 0x40, &mac); }},
        {"mac write", 0x222180, [&] { return DiagMacWriteReg(0, 0x40, 5); }},
    };
    for (const Case& c : kCases) {
        const size_t before = driver.log.size();
        driver.anyRequest.FailCall(1);
        EXPECT_EQ(c.call(), 1) << c.what;
        ASSERT_EQ(driver.log.size(), before + 1) << c.what;
        EXPECT_EQ(driver.log.back().code, c.code) << c.what;
        EXPECT_FALSE(driver.log.back().ok) << c.what;
    }
    EXPECT_EQ(phy, 0xDEAD);
    EXPECT_EQ(mac, 0x0000DEADu);

    int viaModule = 0;
    driver.anyRequest.FailCall(1);
    EXPECT_EQ(ModulePhyReadReg(rows[1].deviceHandle, 0, 1, &viaModule), 1);
    EXPECT_EQ(viaModule, 0xDEAD);
    long macViaModule = 0;
    driver.anyRequest.FailCall(1);
    EXPECT_EQ(ModuleMacReadReg(rows[1].deviceHandle, 0, &macViaModule), 1);
    EXPECT_EQ(macViaModule, 0xDEAD);
}

// Indexes at or past the row count, and the record addresses the other back
// ends hand out, are refused before anything is sent or stored.
TEST_F(DiagAccessTest, HandlesPastTheRowCountAreRefusedAndLeaveTheValues) {
    const BackendHandle kHandles[] = {3, 5, 32, ~BackendHandle{0}, reinterpret_cast<BackendHandle>(&gig)};
    for (BackendHandle handle : kHandles) {
        uint16_t phy = 0x1111;
        uint32_t mac = 0x22222222;
        uint8_t buffer[4] = {9, 9, 9, 9};
        EXPECT_EQ(DiagReadReg(handle, 0, 1, &phy), 1) << handle;
        EXPECT_EQ(DiagWriteReg(handle, 0, 1, 5), 1) << handle;
        EXPECT_EQ(DiagReadMem(handle, 0, kAddress, 4, buffer), 1) << handle;
        EXPECT_EQ(DiagWriteMem(handle, 0, kAddress, 4, buffer), 1) << handle;
        EXPECT_EQ(DiagMacReadReg(handle, 0x40, &mac), 1) << handle;
        EXPECT_EQ(DiagMacWriteReg(handle, 0x40, 5), 1) << handle;
        EXPECT_EQ(phy, 0x1111);
        EXPECT_EQ(mac, 0x22222222u);
        EXPECT_EQ(buffer[0], 9);
    }
    EXPECT_TRUE(Sent().empty());
}

TEST_F(DiagAccessTest, MemoryWriteGoesInWholeBlocksOfAtMost128Bytes) {
    Bytes data(300);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);

    EXPECT_EQ(ModulePhyWriteMem(rows[0].deviceHandle, 1, kAddress, data.data(), 300), 0);

    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 3u);
    const uint32_t kChunks[][2] = {{kAddress, 128}, {kAddress + 128, 128}, {kAddress + 256, 44}};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(sent[k].code, 0x222100u);
        ASSERT_EQ(sent[k].in.size(), 144u);
        EXPECT_EQ(Bytes(sent[k].in.begin(), sent[k].in.begin() + 16),
                  Le({kFirstPortId, 1, kChunks[k][0], kChunks[k][1]}))
            << "chunk " << k;
        const auto from = data.begin() + 128 * static_cast<long>(k);
        EXPECT_TRUE(std::equal(from, from + kChunks[k][1], sent[k].in.begin() + 16)) << "chunk " << k;
    }
    EXPECT_TRUE(std::equal(data.begin(), data.end(), FirstPort().memory.begin() + kAddress));
}

TEST_F(DiagAccessTest, FailedSecondChunkStopsTheWriteAndKeepsTheFirst) {
    const Bytes data(300, 0x5A);
    driver.memWrites.FailCall(2);

    EXPECT_EQ(ModulePhyWriteMem(rows[0].deviceHandle, 0, kAddress, data.data(), 300), 1);

    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0].ok);
    EXPECT_FALSE(sent[1].ok);
    EXPECT_EQ(sent[1].Word(2), kAddress + 128);
    const auto& memory = FirstPort().memory;
    EXPECT_EQ(memory[kAddress + 127], 0x5A);
    EXPECT_EQ(memory[kAddress + 128], 0);
}

TEST_F(DiagAccessTest, EmptyMemoryWriteSendsOneBlockOfLengthZero) {
    EXPECT_EQ(ModulePhyWriteMem(rows[2].deviceHandle, 0, kAddress, nullptr, 0), 0);

    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, 0x222100u);
    ASSERT_EQ(sent[0].in.size(), 144u);
    EXPECT_EQ(Bytes(sent[0].in.begin(), sent[0].in.begin() + 16), Le({0x53, 0, kAddress, 0}));
}

TEST_F(DiagAccessTest, MemoryReadIsOneRequestForTheWholeLength) {
    auto& memory = FirstPort().memory;
    for (size_t i = 0; i < 300; ++i) memory[kAddress + i] = static_cast<uint8_t>(255 - i);
    Bytes buffer(300, 0);

    EXPECT_EQ(ModulePhyReadMem(rows[0].deviceHandle, 1, kAddress, buffer.data(), 300), 0);

    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, 0x2220C0u);
    EXPECT_EQ(sent[0].in, Le({kFirstPortId, 1, kAddress, 300}));
    EXPECT_EQ(sent[0].outSize, 300u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), memory.begin() + kAddress));
}

TEST_F(DiagAccessTest, MacValuesKeepAllThirtyTwoBitsThroughTheModule) {
    device->macRegisters[0x1C] = 0x80000001u;
    long value = 0;
    EXPECT_EQ(ModuleMacReadReg(rows[1].deviceHandle, 0x1C, &value), 0);
    EXPECT_EQ(value, -2147483647L);

    // The script's negative number arrives as the parser's unsigned long.
    EXPECT_EQ(ModuleMacWriteReg(rows[1].deviceHandle, 0x20, static_cast<unsigned long>(-2L)), 0);
    EXPECT_EQ(device->macRegisters[0x20], 0xFFFFFFFEu);

    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 2u);
    // MAC requests carry 0 where the PHY requests carry the port.
    EXPECT_EQ(sent[0].code, 0x222140u);
    EXPECT_EQ(sent[0].in, Le({0x52, 0, 0x1C}));
    EXPECT_EQ(sent[0].outSize, 4u);
    EXPECT_EQ(sent[1].code, 0x222180u);
    EXPECT_EQ(sent[1].in, Le({0x52, 0, 0x20, 0xFFFFFFFE}));
}

TEST_F(DiagAccessTest, MacFunctionsOnARowOfAnotherTransportAreRefused) {
    // The driver's three rows stay in its table; the simulated rows' handles
    // are record addresses, which fail the range test.
    EXPECT_EQ(ModulePhySetConfig(1, 0, 0, 0, 0, 1), 0);
    const DeviceListing simulated = ModulePhyEnumDevice(0);
    ASSERT_EQ(simulated.status, 0);

    long value = 12345;
    EXPECT_EQ(ModuleMacReadReg(simulated.deviceHandle, 0x1C, &value), 1);
    EXPECT_EQ(ModuleMacWriteReg(simulated.deviceHandle, 0x1C, 1), 1);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(device->macRegisters.empty());
}

TEST(DiagNullHandle, ARowOnANullHandleFailsWithoutSending) {
    emu::DiagDriverEmu& driver = emu::DiagDriver();
    emu::DiagEmuDevice& device = driver.AddDevice(kDeviceNames[0]);
    device.nullHandle = true;
    emu::DiagEmuPort port;
    port.portId = 7;
    device.ports.push_back(port);

    ASSERT_EQ(ModulePhySetConfig(0, 0, 0, 1, 0, 1), 0);
    const DeviceListing row = ModulePhyEnumDevice(0);
    ASSERT_EQ(row.status, 0);
    const size_t requests = driver.log.size();

    int phy = 0;
    long mac = 0;
    uint8_t buffer[4] = {};
    EXPECT_EQ(ModulePhyReadReg(row.deviceHandle, 0, 1, &phy), 1);
    EXPECT_EQ(phy, 0xDEAD);
    EXPECT_EQ(ModulePhyWriteMem(row.deviceHandle, 0, 0, buffer, 4), 1);
    EXPECT_EQ(ModuleMacReadReg(row.deviceHandle, 0, &mac), 1);
    EXPECT_EQ(mac, 0xDEAD);
    EXPECT_EQ(driver.log.size(), requests);
}

}  // namespace
}  // namespace diagtest
