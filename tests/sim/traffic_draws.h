// The traffic model draws from rand(), which the library never seeds. A test
// seeds it and replays the same sequence to know each traffic step's amount.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace simtest {

// The next n traffic amounts rand() will give after srand(seed); leaves the
// generator seeded with `seed`, so the code under test draws the same ones.
inline std::vector<uint32_t> SeedAndPeek(unsigned seed, int n) {
    std::srand(seed);
    std::vector<uint32_t> amounts;
    for (int i = 0; i < n; ++i) amounts.push_back(static_cast<uint32_t>(std::rand() % 4501 + 500));
    std::srand(seed);
    return amounts;
}

// How many numbers the code under test took since srand(seed): takes the
// next one and finds it in the replayed sequence (-1 beyond `limit`).
inline int DrawsTaken(unsigned seed, int limit = 1000) {
    const int next = std::rand();
    std::srand(seed);
    for (int i = 0; i <= limit; ++i) {
        if (std::rand() == next) return i;
    }
    return -1;
}

}  // namespace simtest
