#include "emu/mii/emu_net_kernel.h"

#include "platform/linux/net_kernel.h"

#include <linux/mii.h>
#include <linux/sockios.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace emu {
namespace {

constexpr uint16_t kClause45 = 0x8000;
constexpr int kModeRegister = 22;
constexpr int kDataRegister = 29;
constexpr int kAddressRegister = 30;

bool WindowOpen(const KernelPhy& phy) { return (phy.regs[kModeRegister] & 0x3) == 0x1; }

uint16_t ReadPhy(KernelPhy& phy, int reg) {
    if (reg == kDataRegister && WindowOpen(phy)) {
        const uint16_t address = phy.regs[kAddressRegister]++;
        return phy.memory[address];
    }
    return phy.regs[reg];
}

void WritePhy(KernelPhy& phy, int reg, uint16_t value) {
    if (reg == kDataRegister && WindowOpen(phy)) {
        const uint16_t address = phy.regs[kAddressRegister]++;
        phy.memory[address] = static_cast<uint8_t>(value);
        return;
    }
    phy.regs[reg] = value;
}

}  // namespace

KernelInterface& NetKernelEmu::AddInterface(const std::string& name) {
    interfaces_.emplace_back();
    interfaces_.back().index = static_cast<unsigned>(interfaces_.size());
    interfaces_.back().name = name;
    return interfaces_.back();
}

KernelInterface* NetKernelEmu::Find(const std::string& name) {
    for (KernelInterface& i : interfaces_)
        if (i.name == name) return &i;
    return nullptr;
}

int NetKernelEmu::Socket() {
    if (sockets.Next()) {
        errno = EMFILE;
        return -1;
    }
    open_.insert(nextFd_);
    return nextFd_++;
}

int NetKernelEmu::Close(int fd) {
    if (open_.erase(fd) == 0) {
        errno = EBADF;
        return -1;
    }
    return 0;
}

int NetKernelEmu::Ioctl(int fd, unsigned long request, void* block) {
    if (open_.count(fd) == 0) {
        errno = EBADF;
        return -1;
    }
    auto* req = static_cast<ifreq*>(block);
    std::string name(req->ifr_name, strnlen(req->ifr_name, IFNAMSIZ));
    auto found = std::find_if(interfaces_.begin(), interfaces_.end(),
                              [&](const KernelInterface& i) { return i.name == name && !i.gone; });
    int error = ENODEV;
    if (found != interfaces_.end() && request == SIOCGIFFLAGS) {
        req->ifr_flags = static_cast<short>(found->up ? IFF_UP : 0);
        return 0;
    }
    if (found != interfaces_.end()) error = Mii(*found, request, block);
    if (request == SIOCGMIIPHY || request == SIOCGMIIREG || request == SIOCSMIIREG) {
        const auto* data = reinterpret_cast<const mii_ioctl_data*>(&req->ifr_ifru);
        calls.push_back({name, request, data->phy_id, data->reg_num, data->val_in, error});
    }
    if (error != 0) {
        errno = error;
        return -1;
    }
    return 0;
}

int NetKernelEmu::Mii(KernelInterface& interface, unsigned long request, void* block) {
    if (request != SIOCGMIIPHY && request != SIOCGMIIREG && request != SIOCSMIIREG) return ENOTTY;
    if (miiRequests.Next()) return EIO;
    // The capability is checked before the driver is asked, as the kernel does.
    if (!capNetAdmin) return EPERM;
    if (!interface.hasMii) return EOPNOTSUPP;
    // phy_do_ioctl_running: a PHY-library driver answers nothing while down.
    if (interface.phyLibrary && !interface.up) return ENODEV;
    auto* data = reinterpret_cast<mii_ioctl_data*>(&static_cast<ifreq*>(block)->ifr_ifru);
    if (request == SIOCGMIIPHY) {
        if (interface.queryErrno != 0) return interface.queryErrno;
        data->phy_id = interface.phyId;
    } else if (interface.registerErrno != 0) {
        return interface.registerErrno;
    }
    if (request == SIOCGMIIPHY && !interface.phyLibrary) return 0;
    if (!interface.phyLibrary) return OwnMii(interface, request, data);
    // phy_mii_ioctl: SIOCGMIIPHY goes on as a read (it falls through).
    const bool read = request != SIOCSMIIREG;

    const bool clause45 = (data->phy_id & kClause45) != 0;
    const unsigned address = clause45 ? (data->phy_id >> 5) & 0x1F : data->phy_id & 0x1F;
    auto phy = interface.bus.find(address);
    if (clause45) {
        const std::pair<unsigned, unsigned> key{data->phy_id & 0x1Fu, data->reg_num};
        if (read)
            data->val_out = phy == interface.bus.end() ? 0xFFFF : phy->second.clause45[key];
        else if (phy != interface.bus.end())
            phy->second.clause45[key] = data->val_in;
        return 0;
    }
    // A clause-22 driver takes the low five bits of the register, as mii.c does.
    const int reg = data->reg_num & 0x1F;
    if (read)
        data->val_out = phy == interface.bus.end() ? 0xFFFF : ReadPhy(phy->second, reg);
    else if (phy != interface.bus.end())
        WritePhy(phy->second, reg, data->val_in);
    return 0;
}

// A driver's own MII handler, as e1000_mii_ioctl: its one PHY, whatever
// phy_id says.
int NetKernelEmu::OwnMii(KernelInterface& interface, unsigned long request, mii_ioctl_data* data) {
    auto phy = interface.bus.find(interface.phyId & 0x1Fu);
    if (request == SIOCGMIIREG) {
        data->val_out = phy == interface.bus.end() ? 0xFFFF : ReadPhy(phy->second, data->reg_num & 0x1F);
    } else {
        if ((data->reg_num & ~0x1F) != 0) return EFAULT;
        if (phy != interface.bus.end()) WritePhy(phy->second, data->reg_num, data->val_in);
    }
    return 0;
}

char* NetKernelEmu::IndexToName(unsigned index, char* name) {
    for (const KernelInterface& i : interfaces_) {
        if (i.index == index && !i.gone) {
            std::snprintf(name, IFNAMSIZ, "%s", i.name.c_str());
            return name;
        }
    }
    errno = ENXIO;
    return nullptr;
}

// /sys/class/net/NAME/phydev and /sys/class/net/NAME/device/driver.
long NetKernelEmu::ReadLink(const char* path, char* buffer, unsigned long size) {
    const std::string text(path), prefix("/sys/class/net/");
    for (const KernelInterface& i : interfaces_) {
        if (i.gone || text.rfind(prefix + i.name + "/", 0) != 0) continue;
        const std::string entry = text.substr(prefix.size() + i.name.size() + 1);
        std::string target;
        if (entry == "phydev" && i.phyLibrary) target = "../../../mdio_bus/stmmac-0/stmmac-0:01";
        if (entry == "device/driver" && !i.driver.empty()) target = "../../../bus/pci/drivers/" + i.driver;
        if (target.empty()) break;
        const size_t n = std::min<size_t>(target.size(), size);
        std::memcpy(buffer, target.data(), n);
        return static_cast<long>(n);
    }
    errno = ENOENT;
    return -1;
}

void* NetKernelEmu::NameIndex() {
    if (listFails) {
        errno = ENOBUFS;
        return nullptr;
    }
    std::vector<const KernelInterface*> listed;
    for (const KernelInterface& i : interfaces_)
        if (!i.gone) listed.push_back(&i);
    auto* list = static_cast<struct if_nameindex*>(std::calloc(listed.size() + 1, sizeof(struct if_nameindex)));
    for (size_t i = 0; i < listed.size(); ++i) {
        list[i].if_index = listed[i]->index;
        list[i].if_name = strdup(listed[i]->name.c_str());
    }
    ++lists_;
    return list;
}

void NetKernelEmu::FreeNameIndex(void* block) {
    auto* list = static_cast<struct if_nameindex*>(block);
    for (struct if_nameindex* entry = list; entry->if_name != nullptr; ++entry) std::free(entry->if_name);
    std::free(list);
    --lists_;
}

NetKernelEmu& NetKernel() {
    static NetKernelEmu* const kernel = new NetKernelEmu;
    return *kernel;
}

}  // namespace emu

namespace platform::linux_os {

int NetSocket() { return emu::NetKernel().Socket(); }
int NetIoctl(int fd, unsigned long request, ifreq* request_block) {
    return emu::NetKernel().Ioctl(fd, request, request_block);
}
int NetClose(int fd) { return emu::NetKernel().Close(fd); }
struct if_nameindex* NetInterfaces() { return static_cast<struct if_nameindex*>(emu::NetKernel().NameIndex()); }
void NetFreeInterfaces(struct if_nameindex* list) { emu::NetKernel().FreeNameIndex(list); }
char* NetIndexToName(unsigned index, char* name) { return emu::NetKernel().IndexToName(index, name); }
long NetReadLink(const char* path, char* buffer, unsigned long size) {
    return emu::NetKernel().ReadLink(path, buffer, size);
}

}  // namespace platform::linux_os
