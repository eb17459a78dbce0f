#include "mem_window/mem_window.h"

#include "contract/interrupt.h"

namespace {

constexpr int kModeRegister = 22;
constexpr int kDataRegister = 29;
constexpr int kAddressRegister = 30;

constexpr unsigned ByteCount(int length) { return length > 0 ? static_cast<unsigned>(length) : 0u; }

constexpr uint16_t WindowMode(uint16_t mode) { return static_cast<uint16_t>((mode & ~0x0003u) | 0x0001u); }

// Reads the mode register, then switches the window on at `address`. False,
// with nothing written, when the mode can't be read; a write that fails sets
// `status` to kStatusFailed and the transfer goes on.
bool OpenWindow(RegReadOp read, RegWriteOp write, BackendHandle handle, int port, int address, uint16_t* mode,
                int* status) {
    if (read(handle, port, kModeRegister, mode) != kStatusOk) return false;
    if (write(handle, port, kModeRegister, WindowMode(*mode)) != kStatusOk) *status = kStatusFailed;
    if (write(handle, port, kAddressRegister, static_cast<uint16_t>(address)) != kStatusOk) *status = kStatusFailed;
    return true;
}

}  // namespace

int MemWindowRead(RegReadOp read, RegWriteOp write, BackendHandle handle, int port, int address, int length,
                  uint8_t* buffer) {
    const unsigned count = ByteCount(length);
    port &= ~BroadcastFlag;
    uint16_t mode = 0;
    int status = kStatusOk;
    if (!OpenWindow(read, write, handle, port, address, &mode, &status)) return kStatusFailed;
    for (unsigned i = 0; i < count; ++i) {
        uint16_t value = 0;
        if (InterruptRequested() || read(handle, port, kDataRegister, &value) != kStatusOk) return kStatusFailed;
        buffer[i] = static_cast<uint8_t>(value & 0xFF);
    }
    if (write(handle, port, kModeRegister, mode) != kStatusOk) status = kStatusFailed;
    return status;
}

int MemWindowWrite(RegReadOp read, RegWriteOp write, BackendHandle handle, int port, int address, int length,
                   const uint8_t* buffer) {
    const unsigned count = ByteCount(length);
    uint16_t mode = 0;
    int status = kStatusOk;
    if (!OpenWindow(read, write, handle, port, address, &mode, &status)) return kStatusFailed;
    // A byte that fails ends the transfer there: over a bridge that stopped
    // answering every further access would wait out a poll limit of its own.
    for (unsigned i = 0; i < count; ++i) {
        if (InterruptRequested() || write(handle, port, kDataRegister, buffer[i]) != kStatusOk) return kStatusFailed;
    }
    if (write(handle, port, kModeRegister, mode) != kStatusOk) status = kStatusFailed;
    return status;
}
