#include "jtag/jtag_bridge.h"

#include "contract/interrupt.h"
#include "jtag/jtag_backend.h"
#include "jtag/jtag_scan.h"
#include "mem_window/mem_window.h"
#include "platform/counter.h"

namespace {

const JtagTapRecord& Record(BackendHandle handle) { return *reinterpret_cast<const JtagTapRecord*>(handle); }

// A port the mask field can't name would shift the mask out of the word (or
// past the width of the shift): refused instead of sent as "no port".
bool PortMask(int port, uint32_t* mask) {
    if (port < 0 || port >= kBridgeMaxPorts) return false;
    *mask = 1u << port;
    return true;
}

// Repeats the data scan of `word` until the status says done or error, or the
// time limit passes. The polling scans' own results are not examined: only
// the captured status decides, and a failed scan captures 0. Done is tested
// before error, so a status with both set is a success. An interrupt stops it
// between two scans, the bridge left in its phase for the next command.
bool Poll(const JtagTapRecord& record, uint32_t word, uint32_t* status) {
    const uint32_t start = platform::MillisecondTicks();
    for (;;) {
        if ((*status & BridgeStatus::kDone) != 0) return true;
        if ((*status & BridgeStatus::kError) != 0) return false;
        JtagScanDr(record, word, status, kJtagWordBits);
        if (platform::MillisecondTicks() - start > BRIDGE_TIMEOUT_MS || InterruptRequested()) return false;
    }
}

}  // namespace

int JtagReadReg(BackendHandle handle, int port, int reg, uint16_t* value) {
    const JtagTapRecord& record = Record(handle);
    uint32_t mask = 0;
    if (!PortMask(port & ~BroadcastFlag, &mask)) return kStatusFailed;
    const uint32_t command = BridgeCommandWord(mask, reg);

    // A failed instruction scan leaves the bridge in its last phase, and a
    // failed command load leaves the last command: the status that follows
    // would then answer for another register, so these two fail the read.
    if (!JtagScanIr(record, JTAG_IR_MDIO_COMMAND, nullptr, kJtagIrBits) ||
        !JtagScanDr(record, command, nullptr, kJtagWordBits) ||
        !JtagScanIr(record, JTAG_IR_MDIO_READ, nullptr, kJtagIrBits)) {
        return kStatusFailed;
    }
    uint32_t status = 0;
    JtagScanDr(record, 0, &status, kJtagWordBits);
    if (!Poll(record, command, &status)) return kStatusFailed;
    *value = BridgeStatus::Value(status);
    return kStatusOk;
}

int JtagWriteReg(BackendHandle handle, int port, int reg, uint16_t value) {
    const JtagTapRecord& record = Record(handle);
    uint32_t mask = kBridgeBroadcastMask;
    if ((port & BroadcastFlag) == 0 && !PortMask(port, &mask)) return kStatusFailed;
    const uint32_t command = BridgeCommandWord(mask, reg);

    // The data scans are repeated by the polls; a failed instruction scan
    // would send the command or the value to the bridge's last phase (the
    // value taken for a command, or nothing written and done reported), so it
    // fails the write.
    uint32_t status = 0;
    if (!JtagScanIr(record, JTAG_IR_MDIO_COMMAND, nullptr, kJtagIrBits)) return kStatusFailed;
    JtagScanDr(record, command, &status, kJtagWordBits);
    if (!Poll(record, command, &status)) return kStatusFailed;

    if (!JtagScanIr(record, JTAG_IR_MDIO_WRITE, nullptr, kJtagIrBits)) return kStatusFailed;
    JtagScanDr(record, value, &status, kJtagWordBits);
    return Poll(record, value, &status) ? kStatusOk : kStatusFailed;
}

int JtagReadMem(BackendHandle handle, int port, int address, int length, uint8_t* buffer) {
    return MemWindowRead(JtagReadReg, JtagWriteReg, handle, port, address, length, buffer);
}

int JtagWriteMem(BackendHandle handle, int port, int address, int length, const uint8_t* buffer) {
    return MemWindowWrite(JtagReadReg, JtagWriteReg, handle, port, address, length, buffer);
}
