// The real ppdev client on this machine's kernel: without a /dev/parport*
// node it lists nothing, says why a claim fails, and leaves nothing open.
#include "platform/parport_device.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> notes;
void Note(int device, const char* subject, const char* text) {
    notes.emplace_back(std::to_string(device) + " " + subject + ": " + text);
}
int listed = 0;
void Record(int, int, uint32_t) { ++listed; }
int AnyLpt(const char*) { return 1; }

int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) ++count;
        closedir(dir);
    }
    return count;
}

TEST(PpdevOnThisMachine, NoDeviceNodeListsNothingAndAClaimSaysWhy) {
    struct stat info {};
    if (stat("/dev/parport0", &info) == 0) GTEST_SKIP() << "this machine has /dev/parport0";
    const int before = OpenDescriptors();
    EXPECT_FALSE(platform::DiscoverParportDevices(AnyLpt, Record, Note)) << "no ppdev node at all";
    EXPECT_EQ(listed, 0);
    EXPECT_EQ(platform::ParportClaim(0, Note), platform::kParportNone);
    EXPECT_THAT(notes, ::testing::ElementsAre("0 /dev/parport0: /dev/parport0 can't be opened: No such file or directory"));
    // Requests on no device are refused without reaching the kernel.
    uint8_t value = 0x5A;
    EXPECT_FALSE(platform::ParportReadStatus(platform::kParportNone, &value));
    EXPECT_EQ(value, 0x5A);
    platform::ParportRelease(platform::kParportNone);
    EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
