// The Linux discovery over a parport tree of files, laid out as
// /proc/sys/dev/parport lays it out: parportN/base-addr holds the port's base
// and the base of its upper register block.
#include "platform/linux/lpt_discovery.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using ::testing::UnorderedElementsAre;

// (LPT number, base, extended control register).
std::vector<std::tuple<int, uint32_t, uint32_t>> recorded;

int AcceptLpt(const char* name) {
    // The names the walk makes are "LPT<N+1>"; the back end's own filter is
    // tested with the back end.
    return std::atoi(name + 3);
}

void Record(int n, uint32_t ioBase, uint32_t ecr) { recorded.emplace_back(n, ioBase, ecr); }

class ParportTree : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/parport-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        root_ = dir;
    }
    void TearDown() override {
        const std::string command = "rm -rf '" + root_ + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    // parport<number>, with a base-addr file holding `baseAddr` (none when null).
    void Port(const std::string& name, const char* baseAddr) {
        const std::string dir = root_ + "/" + name;
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        if (baseAddr == nullptr) return;
        FILE* file = std::fopen((dir + "/base-addr").c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(baseAddr, file);
        std::fclose(file);
    }
    void Discover() { platform::linux_os::DiscoverParallelPortsIn(root_.c_str(), AcceptLpt, Record); }

    std::string root_;
};

// The extended control register is the third register of the upper block
// (parport_pc's ECONTROL, base_hi + 2), wherever that block is: at base +
// 0x400 on the mainboard, in a BAR of its own on many PCI cards. A port
// with no upper block reports 0 there, and has no ECR to write.
TEST_F(ParportTree, RecordsEachPortWithItsBaseAndEcrAsLptNPlusOne) {
    Port("parport0", "888\t1912\n");
    Port("parport1", "53248\t53256\n");  // a PCI card: 0xD000, upper block at 0xD008
    Port("parport2", "632\t-1\n");
    Port("parport3", "956\t0\n");
    Port("parport4", "760\n");
    Discover();
    EXPECT_THAT(recorded, UnorderedElementsAre(std::make_tuple(1, 0x378u, 0x77Au), std::make_tuple(2, 0xD000u, 0xD00Au),
                                               std::make_tuple(3, 0x278u, 0u), std::make_tuple(4, 0x3BCu, 0u),
                                               std::make_tuple(5, 0x2F8u, 0u)));
}

// A USB adapter registers its port at base 0: raw port I/O there would reach
// the DMA controller's registers, so such a port is never handed on.
TEST_F(ParportTree, PortWithBaseZeroIsNeverRecorded) {
    Port("parport0", "0\t0\n");
    Port("parport1", "956\t1980\n");
    Discover();
    EXPECT_THAT(recorded, UnorderedElementsAre(std::make_tuple(2, 0x3BCu, 0x7BEu)));
}

TEST_F(ParportTree, EntriesThatAreNoPortWithABaseAreSkipped) {
    Port("parport", "888\n");         // no number
    Port("parport1x", "888\n");       // not a number
    Port("default", "888\n");         // the tree's own settings folder
    Port("parport3", nullptr);        // no base-addr file
    Port("parport4", "none\n");       // unreadable base
    Port("parport5", "65536\n");      // a base past the I/O space
    Discover();
    EXPECT_TRUE(recorded.empty());
}

TEST(ParportTreeMissing, NoTreeRecordsNothing) {
    platform::linux_os::DiscoverParallelPortsIn("/nonexistent/parport", AcceptLpt, Record);
    EXPECT_TRUE(recorded.empty());
}

}  // namespace
