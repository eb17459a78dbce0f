// The exports called from several threads at once, as hosts do: the
// library's lock runs them one after the other, so every request goes
// through whole and the library's objects stay sound (run under
// ThreadSanitizer and AddressSanitizer too).
#include <array>
#include <thread>
#include <vector>

#include "board_fixture.h"

namespace {

constexpr int kThreads = 4;
constexpr int kRounds = 40;

TEST_F(BoardTest, ExportsFromSeveralThreadsRunOneAfterTheOther) {
    std::array<int, kThreads> failures{};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([this, t, &failures] {
            const uint16_t reg = static_cast<uint16_t>(0x10 + t);
            for (int round = 0; round < kRounds; ++round) {
                // A new library object now and then, while the others list
                // and send.
                if (round % 8 == 0 && !InitTavik()) ++failures[t];
                if (GetDeviceCount() != 1) ++failures[t];
                uint8_t value[4] = {static_cast<uint8_t>(t), static_cast<uint8_t>(round), 0xA5, 0x5A};
                uint8_t back[4] = {};
                if (!WriteLocalReg(device_, reg, value) || !ReadLocalReg(device_, reg, back)) ++failures[t];
                if (std::equal(value, value + 4, back) == false) ++failures[t];
                uint8_t eeprom[16] = {};
                if (!ReadEEPROM(device_, 0, static_cast<uint16_t>(16 * t), eeprom, sizeof eeprom)) ++failures[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
    // Every request reached the board whole, none lost or torn.
    const auto log = transfers();
    EXPECT_EQ(log.size(), static_cast<size_t>(kThreads * kRounds * 3));
    for (const auto& tr : log) EXPECT_TRUE(tr.ok);
    EXPECT_EQ(emu::Bus().Count(emu::Event::List), kThreads * kRounds);
}

}  // namespace
