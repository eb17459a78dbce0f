// The Linux discovery's walk, over a parport tree given by its folder (the
// system's is /proc/sys/dev/parport), so it can be run over a tree of files.
#pragma once

#include "platform/lpt_discovery.h"

namespace platform::linux_os {

void DiscoverParallelPortsIn(const char* parportDir, LptNameFilter acceptName, LptPortSink record);

}  // namespace platform::linux_os
