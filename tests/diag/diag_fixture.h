// An emulated driver with PHYs behind it, and the listing the module gives
// after a configuration run with the driver enabled.
#pragma once

#include "contract/backend.h"
#include "contract/phy_id.h"
#include "emu/diag/emu_driver.h"
#include "emu/phy/register_phy.h"
#include "module/entry_points.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace diagtest {

inline const char* const kDeviceNames[] = {
    "\\\\.\\QXDIAG0:", "\\\\.\\QXDIAG1:", "\\\\.\\QXDIAG2:", "\\\\.\\QXDIAG3:",     "\\\\.\\QXDIAG4:", "\\\\.\\QXDIAG5:",
    "\\\\.\\QXDIAG6:", "\\\\.\\QXDIAG7:", "\\\\.\\QXDIAG8:", "\\\\.\\QXDIAG9:", "\\\\.\\QXDIAG_MACOR:",
};

class DiagTest : public ::testing::Test {
protected:
    emu::DiagDriverEmu& driver = emu::DiagDriver();

    // A port reported by `device` with `phyCount` register-file PHYs behind it.
    emu::DiagEmuPort& AddPort(emu::DiagEmuDevice& device, uint32_t portId, uint32_t portCount,
                              uint32_t interfaceAddress, int phyCount = 1) {
        emu::DiagEmuPort port;
        port.portId = portId;
        port.portCount = portCount;
        port.interfaceAddress = interfaceAddress;
        for (int i = 0; i < phyCount; ++i) {
            phys.push_back(std::make_unique<emu::RegisterPhy>(VendorIdHigh, MakeId3(i)));
            port.phys.push_back(phys.back().get());
        }
        device.ports.push_back(port);
        return device.ports.back();
    }

    static uint16_t MakeId3(int revision) {
        return static_cast<uint16_t>(VendorIdLow << 10 | 0x0C << 4 | (revision & 0xF));
    }

    // Runs the configuration with the driver alone and lists the table.
    std::vector<DeviceListing> Configure() {
        EXPECT_EQ(ModulePhySetConfig(0, 0, 0, 1, 0, 1), 0);
        std::vector<DeviceListing> rows;
        for (int i = 0;; ++i) {
            DeviceListing listing = ModulePhyEnumDevice(i);
            if (listing.status != 0) {
                EXPECT_EQ(listing.status, 3);
                return rows;
            }
            rows.push_back(listing);
        }
    }

    std::vector<uint32_t> QueriedIndexes(const std::string& device) const {
        std::vector<uint32_t> indexes;
        for (const emu::DiagLoggedRequest& r : driver.Requests(emu::kDrvPortInfo))
            if (r.device == device) indexes.push_back(r.Word(0));
        return indexes;
    }

    std::vector<std::unique_ptr<emu::RegisterPhy>> phys;
};

}  // namespace diagtest
