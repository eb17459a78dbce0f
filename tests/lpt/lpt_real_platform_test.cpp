// On the machine's own platform layer, a machine without a parallel port.
#include "lpt/lpt_backend.h"
#include "lpt/lpt_notes.h"
#include "lpt/lpt_ports.h"
#include "module/device_table.h"
#include "module/entry_points.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

bool MachineHasParallelPorts() {
    struct stat info {};
    return stat("/proc/sys/dev/parport", &info) == 0 || stat("/dev/parport0", &info) == 0;
}

TEST(NoParallelPort, MapIsZeroAndTheConfigurationListsNothing) {
    if (MachineHasParallelPorts()) GTEST_SKIP() << "this machine has parallel ports";
    EXPECT_EQ(ModuleGetLptPortMap(), 0);
    EXPECT_EQ(ModulePhySetConfig(0, 0, 0xFFFF, 0, 0, 1), 0);
    EXPECT_EQ(DeviceTable.deviceCount, 0u);
    for (const auto& row : LptPortTable) EXPECT_EQ(row[0].ioBase, -1);
    // Said in words a tool can show.
    ASSERT_EQ(LptAccessNoteCount(), 1u);
    EXPECT_STREQ(LptAccessNoteAt(0)->text,
                 "no parallel port found: no kernel parallel-port device (on Linux /dev/parport*, from the ppdev "
                 "module: modprobe ppdev) and no port for direct port I/O");
}

}  // namespace
