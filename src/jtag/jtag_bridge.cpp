#include "jtag/jtag_bridge.h"

#include "jtag/jtag_backend.h"
#include "jtag/jtag_poll.h"
#include "jtag/jtag_scan.h"
#include "mem_window/mem_window.h"

namespace {

const JtagTapRecord& Record(BackendHandle handle) { return *reinterpret_cast<const JtagTapRecord*>(handle); }

// A port the mask field can't name would shift the mask out of the word (or
// past the width of the shift): refused instead of sent as "no port".
bool PortMask(int port, uint32_t* mask) {
    if (port < 0 || port >= kBridgeMaxPorts) return false;
    *mask = 1u << port;
    return true;
}

struct PollScan {
    const JtagTapRecord& record;
    uint32_t word;
    uint32_t status;
};

uint8_t StatusBits(void* context) { return static_cast<uint8_t>(static_cast<PollScan*>(context)->status); }

// The polling scans' own results are not examined: only the captured status
// decides, and a failed scan captures 0. An adapter that broke (its transfer
// failed, the device is gone) ends the poll at once instead of waiting out
// the limit.
int Rescan(void* context) {
    auto& scan = *static_cast<PollScan*>(context);
    JtagScanDr(scan.record, scan.word, &scan.status, kJtagWordBits);
    return scan.record.Adapter().broken(scan.record.tapNumber) ? kStatusFailed : 0;
}

// Repeats the data scan of `word` until the status says done or error. An
// interrupt stops it between two scans, the bridge left in its phase for the
// next command.
bool Poll(const JtagTapRecord& record, uint32_t word, uint32_t* status) {
    PollScan scan{record, word, *status};
    int scanResult = 0;
    const JtagPollEnd end = JtagPoll(BRIDGE_TIMEOUT_MS, StatusBits, Rescan, &scan, &scanResult);
    *status = scan.status;
    return end == JtagPollEnd::Done;
}

// One half of a write: the instruction, the data scan of `word` and its poll.
bool Phase(const JtagTapRecord& record, uint32_t instruction, uint32_t word, uint32_t* status) {
    JtagBatch batch(record);
    if (!batch.Ir(instruction, nullptr, kJtagIrBits)) return false;
    batch.Dr(word, status, kJtagWordBits);
    return batch.Run() && Poll(record, word, status);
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
    // The four scans go to the adapter as one batch.
    JtagBatch batch(record);
    if (!batch.Ir(JTAG_IR_MDIO_COMMAND, nullptr, kJtagIrBits) || !batch.Dr(command, nullptr, kJtagWordBits) ||
        !batch.Ir(JTAG_IR_MDIO_READ, nullptr, kJtagIrBits)) {
        return kStatusFailed;
    }
    uint32_t status = 0;
    batch.Dr(0, &status, kJtagWordBits);
    if (!batch.Run() || !Poll(record, command, &status)) return kStatusFailed;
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
    return Phase(record, JTAG_IR_MDIO_COMMAND, command, &status) && Phase(record, JTAG_IR_MDIO_WRITE, value, &status)
               ? kStatusOk
               : kStatusFailed;
}

int JtagReadMem(BackendHandle handle, int port, int address, int length, uint8_t* buffer) {
    return MemWindowRead(JtagReadReg, JtagWriteReg, handle, port, address, length, buffer);
}

int JtagWriteMem(BackendHandle handle, int port, int address, int length, const uint8_t* buffer) {
    return MemWindowWrite(JtagReadReg, JtagWriteReg, handle, port, address, length, buffer);
}
