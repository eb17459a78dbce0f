// The PHYs of network interfaces through the kernel's MII requests, as the
// classic MII tools use them: SIOCGMIIPHY names the PHY the interface's
// driver manages, SIOCGMIIREG and SIOCSMIIREG reach any address on its bus.
// The request data lives inside the ifreq itself (the kernel reads it from
// the union there), so each request is a fresh, zeroed ifreq.
#include "platform/net_mii.h"

#include "platform/linux/net_kernel.h"

#include <linux/mdio.h>
#include <linux/mii.h>
#include <linux/sockios.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

static_assert(kNetNameBytes == IFNAMSIZ, "interface names are the kernel's");
static_assert(sizeof(mii_ioctl_data) <= sizeof(ifreq::ifr_ifru), "the MII data fits in the ifreq");

MiiResult FromErrno(int error) {
    switch (error) {
    case EOPNOTSUPP:
    case ENOTTY:  // what a driver without an ioctl handler of its own answers on older kernels
        return MiiResult::kUnsupported;
    case EPERM:
    case EACCES:
        return MiiResult::kNoPermission;
    case EBUSY:
    case EAGAIN:
        return MiiResult::kBusy;
    case ENODEV:
    case ENXIO:
        return MiiResult::kGone;
    default:
        return MiiResult::kFailed;
    }
}

// A name the kernel would truncate is no name of its interfaces.
bool Prepare(ifreq& request, const char* name) {
    std::memset(&request, 0, sizeof request);
    if (name == nullptr || std::strlen(name) >= IFNAMSIZ) return false;
    std::strcpy(request.ifr_name, name);
    return true;
}

mii_ioctl_data* Data(ifreq& request) { return reinterpret_cast<mii_ioctl_data*>(&request.ifr_ifru); }

MiiResult Send(int channel, unsigned long code, ifreq& request) {
    if (linux_os::NetIoctl(channel, code, &request) == 0) return MiiResult::kOk;
    return FromErrno(errno);
}

}  // namespace

int OpenMiiChannel() { return linux_os::NetSocket(); }

void CloseMiiChannel(int channel) {
    if (channel >= 0) linux_os::NetClose(channel);
}

bool ListNetInterfaces(NetInterfaceSink sink, void* context) {
    struct if_nameindex* list = linux_os::NetInterfaces();
    if (list == nullptr) return false;
    for (const struct if_nameindex* entry = list; entry->if_index != 0 || entry->if_name != nullptr; ++entry) {
        if (entry->if_name != nullptr) sink(context, entry->if_index, entry->if_name);
    }
    linux_os::NetFreeInterfaces(list);
    return true;
}

bool NetInterfaceName(unsigned index, char (&name)[kNetNameBytes]) {
    return linux_os::NetIndexToName(index, name) != nullptr;
}

bool NetInterfaceUp(int channel, const char* name, bool* up) {
    ifreq request;
    if (!Prepare(request, name) || linux_os::NetIoctl(channel, SIOCGIFFLAGS, &request) != 0) return false;
    *up = (request.ifr_flags & IFF_UP) != 0;
    return true;
}

NetPhyService NetPhyServiceOf(const char* name) {
    NetPhyService service{};
    char path[96], link[256];
    std::snprintf(path, sizeof path, "/sys/class/net/%s/phydev", name);
    service.phyLibrary = linux_os::NetReadLink(path, link, sizeof link) > 0;
    std::snprintf(path, sizeof path, "/sys/class/net/%s/device/driver", name);
    const long length = linux_os::NetReadLink(path, link, sizeof link - 1);
    if (length > 0) {
        link[length] = '\0';
        const char* slash = std::strrchr(link, '/');
        const char* driver = slash != nullptr ? slash + 1 : link;
        const size_t n = std::min(std::strlen(driver), sizeof service.driver - 1);
        std::memcpy(service.driver, driver, n);
        service.driver[n] = '\0';
    }
    return service;
}

MiiResult QueryMiiPhy(int channel, const char* name, uint16_t* phyId) {
    ifreq request;
    if (!Prepare(request, name)) return MiiResult::kGone;
    const MiiResult result = Send(channel, SIOCGMIIPHY, request);
    if (result == MiiResult::kOk) *phyId = Data(request)->phy_id;
    return result;
}

MiiResult ReadMii(int channel, const char* name, uint16_t phyId, uint16_t reg, uint16_t* value) {
    ifreq request;
    if (!Prepare(request, name)) return MiiResult::kGone;
    Data(request)->phy_id = phyId;
    Data(request)->reg_num = reg;
    const MiiResult result = Send(channel, SIOCGMIIREG, request);
    if (result == MiiResult::kOk) *value = Data(request)->val_out;
    return result;
}

MiiResult WriteMii(int channel, const char* name, uint16_t phyId, uint16_t reg, uint16_t value) {
    ifreq request;
    if (!Prepare(request, name)) return MiiResult::kGone;
    Data(request)->phy_id = phyId;
    Data(request)->reg_num = reg;
    Data(request)->val_in = value;
    return Send(channel, SIOCSMIIREG, request);
}

uint16_t MiiClause45Id(unsigned portAddress, unsigned device) {
    return mdio_phy_id_c45(static_cast<int>(portAddress & 0x1F), static_cast<int>(device & 0x1F));
}

}  // namespace platform
