// An emulated Linux kernel behind platform/linux/net_kernel.h: sockets, the
// interface list and the three MII requests, over interfaces a test sets up.
// A driver answers the MII requests in one of the two ways real ones do:
// with its own handler (e1000, e1000e, igb: its one PHY whatever phy_id
// says, the register's low five bits on a read, EFAULT for a write past
// register 31, up or down alike), or through the PHY library's
// phy_mii_ioctl (r8169 and most others: phy_id and clause 45 honoured on its
// bus, ENODEV while the interface is down; /sys/class/net/IF/phydev exists).
// Each interface may have PHYs on its MDIO bus (a clause-22 register file,
// clause-45 registers, and the vendor memory window of registers 22, 30 and
// 29); requests fail with the errno a real driver gives, and every MII
// request is logged as the kernel received it.
#pragma once

#include "emu/fault.h"

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct mii_ioctl_data;

namespace emu {

struct KernelPhy {
    uint16_t regs[32] = {};
    std::map<std::pair<unsigned, unsigned>, uint16_t> clause45;  // (MMD, register) -> value
    std::vector<uint8_t> memory = std::vector<uint8_t>(0x10000, 0);
};

struct KernelInterface {
    unsigned index = 0;
    std::string name;
    bool hasMii = true;     // false: every MII request answers EOPNOTSUPP (loopback, veth, dummy)
    uint16_t phyId = 0;     // what SIOCGMIIPHY answers
    int queryErrno = 0;     // SIOCGMIIPHY fails with this
    int registerErrno = 0;  // SIOCGMIIREG and SIOCSMIIREG fail with this
    bool gone = false;      // unregistered: ENODEV, and no longer listed
    bool phyLibrary = false;  // served by phy_mii_ioctl (see above)
    bool up = true;
    std::string driver = "e1000";  // /sys/class/net/IF/device/driver
    std::map<unsigned, KernelPhy> bus;  // PHYs by MDIO address; an empty address reads 0xFFFF
};

struct KernelMiiCall {
    std::string name;
    unsigned long request;
    uint16_t phyId, reg, valueIn;
    int error;  // 0: answered
};

class NetKernelEmu {
public:
    // Kept at a stable address; indexes count from 1 as the kernel's do.
    KernelInterface& AddInterface(const std::string& name);
    // The interface of that name, for a test to read or change; null for none.
    KernelInterface* Find(const std::string& name);

    bool capNetAdmin = true;     // without it every MII request answers EPERM
    bool listFails = false;      // if_nameindex fails (ENOBUFS)
    FaultCounter sockets;        // the k-th socket() fails (EMFILE)
    FaultCounter miiRequests;    // the k-th MII request fails (EIO)
    std::vector<KernelMiiCall> calls;

    int OpenSockets() const { return static_cast<int>(open_.size()); }
    int OpenLists() const { return lists_; }

    int Socket();
    int Ioctl(int fd, unsigned long request, void* block);
    int Close(int fd);
    void* NameIndex();
    void FreeNameIndex(void* list);
    char* IndexToName(unsigned index, char* name);
    long ReadLink(const char* path, char* buffer, unsigned long size);

private:
    int Mii(KernelInterface& interface, unsigned long request, void* block);
    int OwnMii(KernelInterface& interface, unsigned long request, ::mii_ioctl_data* data);

    std::deque<KernelInterface> interfaces_;
    std::set<int> open_;
    int nextFd_ = 100;
    int lists_ = 0;
};

// The one emulated kernel of the test process.
NetKernelEmu& NetKernel();

}  // namespace emu
