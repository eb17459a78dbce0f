// The driver client over the real Linux device I/O and the real kernel, in a
// network namespace of the test's own: veth (and, where the kernel has it,
// dummy) interfaces answer the MII requests with EOPNOTSUPP, so nothing is
// listed, nothing is held, and no descriptor is left behind. Each case runs as
// its own process, so the namespace ends with it.
#include "diag/diag_backend.h"
#include "mii_driver/mii_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int OpenDescriptors() {
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    int count = 0;
    while (const dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') ++count;
    closedir(dir);
    return count;
}

bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Takes CAP_NET_ADMIN out of the effective set, as for a user without it.
bool DropNetAdmin() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (syscall(SYS_capget, &header, data) != 0) return false;
    data[CAP_TO_INDEX(CAP_NET_ADMIN)].effective &= ~CAP_TO_MASK(CAP_NET_ADMIN);
    return syscall(SYS_capset, &header, data) == 0;
}

std::vector<std::string> NotedNames() {
    std::vector<std::string> names;
    for (size_t i = 0; i < MiiDriverNoteCount(); ++i) names.push_back(MiiDriverNote(i)->name);
    return names;
}

class MiiNamespaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (unshare(CLONE_NEWNET) != 0)
            GTEST_SKIP() << "no network namespace of our own: " << std::strerror(errno);
        if (!Shell("ip link add qxveth0 type veth peer name qxveth1") || !Shell("ip link set qxveth0 up"))
            GTEST_SKIP() << "ip could not add a veth pair in the namespace";
        // Not every kernel is built with the dummy driver.
        withDummy = Shell("ip link add qxdummy0 type dummy");
    }

    int Enumerate() {
        BackendHandle handle = 0;
        int type = 0, address = 0, ports = 0;
        return DiagEnumerate(0, 0, &handle, &type, &address, &ports);
    }

    bool withDummy = false;
};

TEST_F(MiiNamespaceTest, VirtualInterfacesListNothingAndHoldNoDescriptor) {
    const int before = OpenDescriptors();
    EXPECT_EQ(Enumerate(), 3);
    EXPECT_EQ(OpenDescriptors(), before);

    std::vector<std::string> expected = {"lo", "qxveth1", "qxveth0"};
    if (withDummy) expected.push_back("qxdummy0");
    EXPECT_THAT(NotedNames(), ::testing::UnorderedElementsAreArray(expected));
    for (size_t i = 0; i < MiiDriverNoteCount(); ++i) {
        EXPECT_FALSE(MiiDriverNote(i)->listed) << MiiDriverNote(i)->name;
        EXPECT_STREQ(MiiDriverNote(i)->reason, "") << MiiDriverNote(i)->name;  // no MII: nothing to explain
    }

    DiagCloseAll();
    EXPECT_EQ(Enumerate(), 3);
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(MiiNamespaceTest, WithoutCapNetAdminTheReasonNamesTheInterface) {
    ASSERT_TRUE(DropNetAdmin());
    const int before = OpenDescriptors();
    EXPECT_EQ(Enumerate(), 3);
    EXPECT_EQ(OpenDescriptors(), before);
    bool seen = false;
    for (size_t i = 0; i < MiiDriverNoteCount(); ++i) {
        if (std::string(MiiDriverNote(i)->name) != "qxveth0") continue;
        seen = true;
        EXPECT_STREQ(MiiDriverNote(i)->reason, "no permission to query qxveth0's PHY (needs CAP_NET_ADMIN)");
    }
    EXPECT_TRUE(seen);
}

}  // namespace
