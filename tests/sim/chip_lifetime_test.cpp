// The multi-port chips take one heap block per port at construction and give
// every one back when destroyed, leaving the bus without a pointer to a freed
// port. The global allocator is replaced here to count the blocks.
#include "contract/phy_id.h"
#include "sim/multi_port_chips.h"
#include "sim/phy_bus.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace {
bool counting = false;
long liveBlocks = 0;
}  // namespace

void* operator new(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    if (counting) ++liveBlocks;
    return p;
}
void operator delete(void* p) noexcept {
    if (p != nullptr && counting) --liveBlocks;
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

// Counts only what happens inside `body`.
template <class Body>
void Counted(Body body) {
    liveBlocks = 0;
    counting = true;
    body();
    counting = false;
}

template <class Chip>
void ExpectPortsFreed(int base) {
    PhyBus bus;
    long whileAlive = -1;
    Counted([&] {
        {
            Chip chip(&bus, base);
            whileAlive = liveBlocks;
            for (int i = 0; i < Chip::kPortCount; ++i) EXPECT_EQ(bus.ReadReg(base + i, 2), VendorIdHigh) << i;
        }
    });
    EXPECT_EQ(whileAlive, Chip::kPortCount);
    EXPECT_EQ(liveBlocks, 0);
    for (int i = 0; i < Chip::kPortCount; ++i) EXPECT_EQ(bus.ReadReg(base + i, 2), 0xFFFF) << i;
}

TEST(ChipLifetimeTest, QuarnFreesItsFourPorts) { ExpectPortsFreed<QuarnChip>(15); }
TEST(ChipLifetimeTest, OctenFreesItsEightPorts) { ExpectPortsFreed<OctenChip>(5); }

TEST(ChipLifetimeTest, ChipWithoutABusFreesItsPortsToo) {
    Counted([] {
        auto* chip = new OctenChip;
        EXPECT_EQ(liveBlocks, 1 + OctenChip::kPortCount);
        delete chip;
    });
    EXPECT_EQ(liveBlocks, 0);
}

}  // namespace
