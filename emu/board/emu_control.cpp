// A C face on the emulated bus for a host-style test that loads the board
// library built over the emulator, the way a host program loads the real one.
#include <cstdint>
#include <cstring>

#include "emu/board/emu_board.h"
#include "platform/dll_export.h"

#define EMU_EXPORT extern "C" DLL_EXPORT

EMU_EXPORT int EmuAttachBoard(void) {
    emu::Bus().Attach();
    return static_cast<int>(emu::Bus().boards.size()) - 1;
}

EMU_EXPORT int EmuTransferCount(void) { return static_cast<int>(emu::Bus().Transfers().size()); }

// Setup fields of transfer i: bmRequestType, bRequest, wValue, wIndex,
// wLength, ok. False for no such transfer.
EMU_EXPORT bool EmuTransferSetup(int i, uint16_t* fields) {
    const auto transfers = emu::Bus().Transfers();
    if (i < 0 || i >= static_cast<int>(transfers.size()) || fields == nullptr) return false;
    const emu::Transfer& t = transfers[static_cast<size_t>(i)];
    const uint16_t out[6] = {t.requestType, t.request, t.value, t.index, t.length, t.ok};
    std::memcpy(fields, out, sizeof out);
    return true;
}

// Data stage of transfer i into out (up to cap bytes); its size, or -1.
EMU_EXPORT int EmuTransferData(int i, uint8_t* out, int cap) {
    const auto transfers = emu::Bus().Transfers();
    if (i < 0 || i >= static_cast<int>(transfers.size()) || out == nullptr || cap < 0) return -1;
    const auto& data = transfers[static_cast<size_t>(i)].data;
    const size_t n = data.size() < static_cast<size_t>(cap) ? data.size() : static_cast<size_t>(cap);
    // An empty data stage has no buffer to copy from.
    if (n != 0) std::memcpy(out, data.data(), n);
    return static_cast<int>(data.size());
}

EMU_EXPORT bool EmuSetSpiByte(int board, uint16_t address, uint8_t value) {
    if (board < 0 || board >= static_cast<int>(emu::Bus().boards.size())) return false;
    emu::Bus().boards[static_cast<size_t>(board)]->spiSlave[address] = value;
    return true;
}
