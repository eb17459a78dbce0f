// An emulated libftdi1 (the calls of <ftdi.h> the JTAG back end makes, and the
// two libusb device queries it makes of the devices libftdi lists), linked in
// place of the real library: FTDI chips on an emulated bus, each interface
// with an MPSSE engine that interprets the command bytes written to it as
// FTDI's command processor description gives them, driving the TCK, TDI, TMS
// and TDO pins of an IEEE 1149.1 TAP state machine in front of the emulated
// chip and bridge of emu/jtag.
//
// The engine: data-shifting commands (opcode bits 0 -ve write edge, 1 bit
// mode, 2 -ve read edge, 3 LSB first, 4 write TDI, 5 read TDO, 6 write TMS),
// set and read pins (0x80 to 0x83), loopback (0x84, 0x85), the clock divisor
// (0x86), send-immediate (0x87), the high-speed clock commands (0x8A to 0x8F,
// 0x96, 0x97) where the chip has them, and 0xFA followed by the opcode for
// any other. A command cut off at the end of a write waits for the rest.
// TDO is pulled up: it reads 1 outside Shift-IR and Shift-DR, and on a chain
// with nothing fitted.
//
// The bridge model decides what a bridge phase's data scan captures from the
// whole word shifted in (see emu_adapter.h); the engine therefore holds such
// a scan's answer bytes back until the scan ends in Update-xR, which a batch
// reaches before its send-immediate. Plain registers (instruction, IDCODE,
// bypass) answer as they shift, so a long scan is read in pieces. The scans the TAP sees are logged into emu::Adapter()'s
// log as the adapter library's would be, with the interface's `logTap`.
#pragma once

#include "emu/fault.h"
#include "emu/jtag/emu_adapter.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace emu {

// IEEE 1149.1 TAP controller states.
enum class TapState {
    TestLogicReset, RunTestIdle, SelectDr, CaptureDr, ShiftDr, Exit1Dr, PauseDr, Exit2Dr, UpdateDr,
    SelectIr, CaptureIr, ShiftIr, Exit1Ir, PauseIr, Exit2Ir, UpdateIr,
};
TapState NextTapState(TapState state, bool tms);

struct FtdiInterface {
    JtagChip* chip = nullptr;  // the chip on this interface's chain; null: nothing
    int logTap = 0;            // the TAP number its scans are logged with
    bool mpsse = true;         // false: the interface has no engine (FT4232H C, D)
    // Faults of the engine: this opcode is taken as unknown (answered 0xFA).
    int refuseOpcode = -1;

    // What the engine and the TAP did, for the tests.
    TapState tap = TapState::TestLogicReset;
    bool mpsseOn = false;
    bool loopback = false;
    uint8_t lowValue = 0, lowDirection = 0;
    bool lowSetBeforeClock = false;  // pins set before the first TCK
    uint16_t divisor = 0;
    bool divideBy5 = true;
    unsigned long clocks = 0;
    unsigned badCommands = 0;
    unsigned tapResets = 0;  // entries into Test-Logic-Reset
    // The most answer bytes held at once: past the chip's read buffer a real
    // engine stalls while the host may still be writing.
    size_t mostHeld = 0;

    // Engine internals.
    std::vector<uint8_t> input;  // bytes of a command not yet complete
    std::vector<uint8_t> fifo;   // answer bytes
    size_t ready = 0;            // fifo bytes the host may read
    struct Pending {
        size_t byte;
        int bit;
        unsigned scan;
        unsigned scanBit;
    };
    struct EndedScan {
        unsigned scan;
        bool ir;
        std::vector<uint8_t> tdi;
        unsigned bits;
    };
    std::vector<Pending> pending;     // answer bits of scans not yet resolved
    std::vector<EndedScan> ended;     // scans that reached Update-xR in the command being run
    std::vector<uint8_t> scanIn;      // TDI bits of the scan in progress, packed
    unsigned scanBits = 0;
    unsigned scanNumber = 0;
    BridgeTap bridge;
};

struct FtdiDevice {
    uint16_t product = 0x6010;
    uint16_t release = 0x0700;  // bcdDevice: 0x0500 for the FT2232D under 0x6010
    int type = 4;               // enum ftdi_chip_type: TYPE_2232H
    size_t readBuffer = 4096;   // answer bytes an interface holds
    uint8_t bus = 1;
    std::vector<uint8_t> ports{1};
    std::vector<FtdiInterface> interfaces;
    // libftdi's answer to an open (ftdi_usb_open_dev): 0, or its error code
    // with this string (-8 "inappropriate permissions on device!").
    int openError = 0;
    std::string openErrorText;
    bool claimed[4] = {};
};

class FtdiBus {
public:
    std::vector<std::unique_ptr<FtdiDevice>> devices;
    // Counts every bulk transfer (ftdi_write_data, ftdi_read_data); the one
    // picked fails (libftdi's -1 for a write, a libusb I/O error for a read).
    FaultCounter transfers;
    // The read of this transfer number returns half of what is there and the
    // rest is lost; 0: none.
    long shortReadAt = 0;
    // The devices are unplugged after this many transfers; negative: never.
    long goneAfter = -1;
    bool gone = false;
    unsigned long writes = 0, reads = 0, bytesWritten = 0, bytesRead = 0;

    // An FT2232H (0x6010: A and B), FT4232H (0x6011: A, B with engines; C, D
    // without) or FT232H (0x6014: A) at `bus` and `ports`.
    FtdiDevice& Add(uint16_t product, uint8_t bus, std::vector<uint8_t> ports);
    // The full-speed FT2232D: 0x6010 with release 0x0500, its engine on A
    // alone, a 12 MHz engine clock without the high-speed commands, and a
    // 384-byte read buffer.
    FtdiDevice& AddFt2232D(uint8_t bus, std::vector<uint8_t> ports);
    // Unplugs everything and forgets the faults and counts.
    void Reset();
    void ResetCounts() { writes = reads = bytesWritten = bytesRead = 0; }
    long Transfers() const { return static_cast<long>(writes + reads); }
};

FtdiBus& Ftdi();

// The engine fed with `bytes`, for the engine's own tests.
void MpsseWrite(FtdiDevice& device, FtdiInterface& interface, const uint8_t* bytes, size_t size);

}  // namespace emu
