// Parallel-port discovery through SetupAPI and the Configuration Manager: the
// present members of the Ports setup class, each one's "PortName" from its
// hardware key, and the base of the first I/O range of its allocated
// configuration.
#include "platform/lpt_discovery.h"

#include "platform/win32/support.h"

#include <cfgmgr32.h>
#include <setupapi.h>

namespace platform {
namespace {

// An ISA ECP port's extended control register, above its base.
constexpr uint32_t kIsaEcrOffset = 0x402;

// The Ports (COM & LPT) device setup class.
constexpr GUID kPortsClass = {0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};

// The 32-bit layouts the calls expect: cbSize must say 28, and an I/O
// descriptor's data is its header followed by one range.
static_assert(sizeof(SP_DEVINFO_DATA) == 28, "SP_DEVINFO_DATA of 32-bit Windows");
static_assert(sizeof(IO_RESOURCE) == 68, "IO_DES followed by one IO_RANGE");

// Names such as "LPT1" are short; a longer value fails to read.
constexpr DWORD kPortNameBytes = 128;

// The port name of one member, NUL-terminated in `name`. False when the key
// or the value can't be read.
bool ReadPortName(DEVINST device, char (&name)[kPortNameBytes + 1]) {
    HKEY key = nullptr;
    if (CM_Open_DevNode_Key(device, KEY_QUERY_VALUE, 0, RegDisposition_OpenExisting, &key,
                            CM_REGISTRY_HARDWARE) != CR_SUCCESS) {
        return false;
    }
    DWORD size = kPortNameBytes;
    const LONG read = RegQueryValueExA(key, "PortName", nullptr, nullptr, reinterpret_cast<BYTE*>(name), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS) return false;
    // A value need not carry its terminator: one byte past the 128 read is
    // kept for it.
    name[size < kPortNameBytes ? size : kPortNameBytes] = '\0';
    return true;
}

// The allocated base of the member's first I/O range. False when it has no
// allocated configuration, no I/O descriptor, or the data can't be read.
bool ReadIoBase(DEVINST device, uint32_t* ioBase) {
    LOG_CONF config = 0;
    if (CM_Get_First_Log_Conf(&config, device, ALLOC_LOG_CONF) != CR_SUCCESS) return false;
    bool found = false;
    RES_DES descriptor = 0;
    if (CM_Get_Next_Res_Des(&descriptor, config, ResType_IO, nullptr, 0) == CR_SUCCESS) {
        IO_RESOURCE data{};
        if (CM_Get_Res_Des_Data(descriptor, &data, sizeof data, 0) == CR_SUCCESS) {
            *ioBase = static_cast<uint32_t>(data.IO_Header.IOD_Alloc_Base);
            found = true;
        }
        CM_Free_Res_Des_Handle(descriptor);
    }
    CM_Free_Log_Conf_Handle(config);
    return found;
}

}  // namespace

void DiscoverParallelPorts(LptNameFilter acceptName, LptPortSink record) {
    HDEVINFO devices = SetupDiGetClassDevsA(&kPortsClass, nullptr, nullptr, DIGCF_PRESENT);
    if (devices == INVALID_HANDLE_VALUE) return;
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA member{};
        member.cbSize = sizeof member;
        if (!SetupDiEnumDeviceInfo(devices, index, &member)) break;

        char name[kPortNameBytes + 1];
        if (!ReadPortName(member.DevInst, name)) continue;
        const int n = acceptName(name);
        if (n == 0) continue;

        uint32_t ioBase = 0;
        if (!ReadIoBase(member.DevInst, &ioBase)) continue;
        // The port's first I/O resource alone is read: its ECP registers
        // are taken to be where an ISA ECP port has them.
        record(n, ioBase, ioBase + kIsaEcrOffset);
    }
    SetupDiDestroyDeviceInfoList(devices);
}

}  // namespace platform
