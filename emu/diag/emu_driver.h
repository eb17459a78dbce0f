// The emulated diagnostic driver behind platform::OpenDeviceObject,
// ControlDeviceObject and CloseDeviceObject: named device objects, each reporting ports
// with PHYs behind them, MAC registers and PHY memory. It checks the open
// parameters and the size of every block as the real driver would, so a wrong
// request fails visibly, and it logs every open and every request as bytes.
#pragma once

#include "emu/fault.h"
#include "platform/device_io.h"
#include "sim/phy_port.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace emu {

// The driver's request codes, written out as the driver defines them rather
// than taken from the client, so a wrong code in the client shows.
constexpr uint32_t kDrvPhyRead = 0x222000;
constexpr uint32_t kDrvPhyWrite = 0x222040;
constexpr uint32_t kDrvPortInfo = 0x222080;
constexpr uint32_t kDrvMemRead = 0x2220C0;
constexpr uint32_t kDrvMemWrite = 0x222100;
constexpr uint32_t kDrvMacRead = 0x222140;
constexpr uint32_t kDrvMacWrite = 0x222180;

// One port that a device object reports at one query index.
struct DiagEmuPort {
    uint32_t portId = 0;
    uint32_t portCount = 1;
    uint32_t interfaceAddress = 0;
    uint32_t present = 1;  // anything but 1 reports no port at the index
    // phys[n] answers port number n (not owned). Bit 30 of the port word sends
    // a write to all of them.
    std::vector<PhyPort*> phys;
    std::vector<uint8_t> memory = std::vector<uint8_t>(kDefaultMemoryBytes, 0);

    static constexpr size_t kDefaultMemoryBytes = 0x1000;
};

struct DiagEmuDevice {
    std::string name;
    // The port query at index i answers ports[i]; indexes past the end answer
    // present 0, up to the driver's limit of 64.
    std::vector<DiagEmuPort> ports;
    long failQueryAt = -1;  // the port query at this index fails
    std::map<uint32_t, uint32_t> macRegisters;  // unset offsets read 0
    uint32_t phyReplyHighBits = 0;  // put into bits 31..16 of every PHY read reply
    bool shortReplies = false;      // succeed without writing any reply byte
    // Opens as the null handle, which is not kNoDevice and so counts
    // as opened; the driver still answers on it. One such device at most.
    bool nullHandle = false;
    int openCount = 0;
};

struct DiagOpenCall {
    std::string name;
    uint32_t access, shareMode;
    uint32_t disposition, flags;
    bool opened;
};

struct DiagLoggedRequest {
    std::string device;
    uint32_t code;
    std::vector<uint8_t> in;  // the input block as sent
    uint32_t outSize;
    bool ok;
    uint32_t Word(size_t i) const;  // little-endian word i of the input block
};

class DiagDriverEmu {
public:
    // A device object that opens under `name` (kept at a stable address).
    DiagEmuDevice& AddDevice(const std::string& name);

    // Every open, in order, whether or not it opened anything.
    std::vector<DiagOpenCall> opens;
    // Every request on an open handle, in order.
    std::vector<DiagLoggedRequest> log;
    // The k-th request of any kind fails.
    FaultCounter anyRequest;
    // The k-th memory-write request fails.
    FaultCounter memWrites;

    int OpenHandles() const { return static_cast<int>(handles_.size()); }
    std::vector<DiagLoggedRequest> Requests(uint32_t code) const;

    platform::DeviceHandle Open(const DiagOpenCall& call);
    bool Control(platform::DeviceHandle handle, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize,
                 uint32_t* returned);
    bool Close(platform::DeviceHandle handle);

private:
    bool Serve(DiagEmuDevice& device, uint32_t code, const std::vector<uint8_t>& in, uint8_t* out, uint32_t outSize,
               uint32_t* written);

    std::deque<DiagEmuDevice> devices_;
    std::map<platform::DeviceHandle, DiagEmuDevice*> handles_;
    uintptr_t nextHandle_ = 0x100;
};

// The one emulated driver of the test process. It outlives every static
// object, so the unload hook may still close handles at process exit.
DiagDriverEmu& DiagDriver();

}  // namespace emu
