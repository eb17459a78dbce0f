// The peripheral commands: EEPROMs, the SPI master, board-local registers and
// the single-wire interface. Each sends one board request and says what it
// did on standard output.
#include <cstdio>

#include "board/board_request.h"
#include "board/library_lock.h"
#include "board/tavik_exports.h"

namespace {

// The board's two EEPROMs go by selector 0 and 1; any other selector is
// already a device code.
constexpr uint8_t kEepromCode0 = 0x14;
constexpr uint8_t kEepromCode1 = 0x16;

constexpr uint16_t kSpiConfigValue = 0x0000;
constexpr uint16_t kSpiConfigSize = 6;
constexpr uint16_t kSpiEnableValue = 0x0001;
constexpr uint16_t kSpiDisableValue = 0x0000;
constexpr uint16_t kSwifValue = 0x0000;
constexpr uint16_t kLocalRegSize = 4;
// wLength is 16 bits: a longer SWIF buffer can't go in one request.
constexpr uint32_t kSwifMaxLength = 0xFFFF;

uint16_t EepromIndex(uint8_t selector) {
    const uint8_t code = selector == 0 ? kEepromCode0 : selector == 1 ? kEepromCode1 : selector;
    return static_cast<uint16_t>(board::kEepromIndexBase | code);
}

// The SPI address travels sign-extended: 0x80 goes as 0xFF80.
uint16_t SpiAddress(int8_t aa) { return static_cast<uint16_t>(static_cast<int16_t>(aa)); }

// A signed byte as printed: %d shows it negative, %X as eight hex digits.
int Signed(int8_t v) { return v; }
unsigned Hex(int8_t v) { return static_cast<unsigned>(static_cast<int>(v)); }

// The four register bytes as one little-endian word.
uint32_t LeWord(const uint8_t* b) {
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
           (static_cast<uint32_t>(b[3]) << 24);
}

// A SWIF command without data: null buffer, no count.
tavik_bool SwifCommand(USB_Device* device, const char* text, uint16_t index) {
    std::printf("%s", text);
    const bool ok = board::Send(device, CTL_DIR_HOST_TO_DEVICE, kSwifValue, index, 0, nullptr, 0, nullptr);
    if (!ok) std::printf("ERROR");
    return ok;
}

}  // namespace

TAVIK_API tavik_bool ReadEEPROM(USB_Device* device, uint8_t selector, uint16_t address, uint8_t* data,
                                uint16_t length) {
    const board::LibraryLock lock;
    const uint16_t index = EepromIndex(selector);
    std::printf("\n\nEEPROM Read Access... %02X, %d", 0, length);
    uint32_t transferred = 0;
    const bool ok = board::SendAddressed(device, CTL_DIR_DEVICE_TO_HOST, address, index, length, data, &transferred);
    if (!ok) std::printf("\n\nERROR Reading EEPROM %d %04X", static_cast<int>(transferred), index);
    std::printf("\n");
    return ok;
}

TAVIK_API tavik_bool WriteEEPROM(USB_Device* device, uint8_t selector, uint16_t address, uint8_t* data,
                                 uint16_t length) {
    const board::LibraryLock lock;
    const uint16_t index = EepromIndex(selector);
    std::printf("\n\nEEPROM Write Access... %02X, %d", 0, length);
    uint32_t transferred = 0;
    const bool ok = board::SendAddressed(device, CTL_DIR_HOST_TO_DEVICE, address, index, length, data, &transferred);
    if (!ok) std::printf("\n\nERROR Writing EEPROM %d %04X", length, index);
    std::printf("\n");
    return ok;
}

TAVIK_API tavik_bool ConfigSPI(USB_Device* device, int8_t mm, int8_t csp, int8_t clkp, int8_t clkph, int8_t clkdiv,
                               int8_t bits) {
    const board::LibraryLock lock;
    std::printf("\n\nSPI Configure... mm=%d csp=%d clkp=%d clkph=%d, clkdiv=%d bits=%d", Signed(mm), Signed(csp),
                Signed(clkp), Signed(clkph), Signed(clkdiv), Signed(bits));
    int8_t block[kSpiConfigSize] = {mm, csp, clkp, clkph, clkdiv, bits};
    const bool ok = board::Send(device, CTL_DIR_HOST_TO_DEVICE, kSpiConfigValue, board::kSpiConfigIndex,
                                kSpiConfigSize, block, kSpiConfigSize);
    if (!ok) std::printf("\n\nERROR Configuring SPI");
    return ok;
}

TAVIK_API tavik_bool SPI_Enable(USB_Device* device) {
    const board::LibraryLock lock;
    // No data stage; the firmware still gets a one-byte buffer holding 0.
    uint8_t none = 0;
    const bool ok = board::Send(device, CTL_DIR_HOST_TO_DEVICE, kSpiEnableValue, board::kSpiEnableIndex, 0, &none, 1);
    if (!ok) std::printf("\n\nERROR SPI Enable");
    return ok;
}

TAVIK_API tavik_bool SPI_Disable(USB_Device* device) {
    const board::LibraryLock lock;
    uint8_t none = 0;
    const bool ok = board::Send(device, CTL_DIR_HOST_TO_DEVICE, kSpiDisableValue, board::kSpiEnableIndex, 0, &none, 1);
    if (!ok) std::printf("\n\nERROR SPI Disable");
    return ok;
}

TAVIK_API tavik_bool ReadSPI(USB_Device* device, int8_t aa, int8_t* v) {
    const board::LibraryLock lock;
    std::printf("\n\nSPI Read... aa=%d (0x%02X) ", Signed(aa), Hex(aa));
    const bool ok = board::Send(device, CTL_DIR_DEVICE_TO_HOST, SpiAddress(aa), board::kSpiDataIndex, 1, v, 1);
    if (ok)
        std::printf("v=%d (0x%02X)", Signed(*v), Hex(*v));
    else
        std::printf("\n\nERROR Reading SPI");
    return ok;
}

TAVIK_API tavik_bool WriteSPI(USB_Device* device, int8_t aa, int8_t v) {
    const board::LibraryLock lock;
    std::printf("\n\nSPI Write... aa=%d (0x%02X) v=%d (0x%02X)", Signed(aa), Hex(aa), Signed(v), Hex(v));
    int8_t byte = v;
    const bool ok = board::Send(device, CTL_DIR_HOST_TO_DEVICE, SpiAddress(aa), board::kSpiDataIndex, 1, &byte, 1);
    if (!ok) std::printf("\n\nERROR Writing SPI");
    return ok;
}

TAVIK_API tavik_bool ReadLocalReg(USB_Device* device, uint16_t reg, uint8_t* value) {
    const board::LibraryLock lock;
    const bool ok =
        board::Send(device, CTL_DIR_DEVICE_TO_HOST, reg, board::kLocalRegIndex, kLocalRegSize, value, kLocalRegSize);
    if (ok) {
        const uint32_t word = LeWord(value);
        std::printf("\n\nRegister %s Response... [%04X / %d (%08X)]", "Read", reg, static_cast<int>(word), word);
    } else {
        std::printf("\n\nERROR %s Register(s)", "Reading");
    }
    return ok;
}

TAVIK_API tavik_bool WriteLocalReg(USB_Device* device, uint16_t reg, uint8_t* value) {
    const board::LibraryLock lock;
    // Without the four bytes there is nothing to show or send.
    if (value == nullptr) {
        std::printf("\n\nERROR %s Register(s)", "Writing");
        return false;
    }
    const uint32_t word = LeWord(value);
    std::printf("\n\nRegister %s Request... [%04X / %d (%08X)]", "Write", reg, static_cast<int>(word), word);
    const bool ok =
        board::Send(device, CTL_DIR_HOST_TO_DEVICE, reg, board::kLocalRegIndex, kLocalRegSize, value, kLocalRegSize);
    if (!ok) std::printf("\n\nERROR %s Register(s)", "Writing");
    return ok;
}

TAVIK_API tavik_bool ConfigureSWIF(USB_Device* device) {
    const board::LibraryLock lock;
    return SwifCommand(device, "\n\nSWIF Configure... ", board::kSwifConfigureIndex);
}

TAVIK_API tavik_bool StartSWIF(USB_Device* device) {
    const board::LibraryLock lock;
    return SwifCommand(device, "\n\nSWIF Start... ", board::kSwifStartIndex);
}

TAVIK_API tavik_bool StopSWIF(USB_Device* device) {
    const board::LibraryLock lock;
    return SwifCommand(device, "\n\nSWIF Stop... ", board::kSwifStopIndex);
}

TAVIK_API tavik_bool WriteSWIF(USB_Device* device, uint8_t* buffer, uint32_t len) {
    const board::LibraryLock lock;
    // The buffer is text up to a zero byte, but it need not hold one: never
    // show more than its len bytes.
    const int shown = buffer ? static_cast<int>(len < kSwifMaxLength ? len : kSwifMaxLength) : 0;
    std::printf("Buffer = %.*s, len = %d ----- ", shown, buffer ? reinterpret_cast<const char*>(buffer) : "",
                static_cast<int>(len));
    // A longer buffer would go out cut to its low 16 bits and read as sent.
    // The SWIF stream has no address to go on from, so it is never split:
    // what the stack can't carry is refused before anything is sent.
    const bool beyondStack = board::IsDeviceObject(device) && len > USB_Device::Max_Transfer_Length();
    if (len > kSwifMaxLength || beyondStack) {
        std::printf("ERROR");
        if (len <= kSwifMaxLength) board::PrintStackLimit();
        return false;
    }
    const bool ok = board::Send(device, CTL_DIR_HOST_TO_DEVICE, kSwifValue, board::kSwifWriteIndex,
                                static_cast<uint16_t>(len), buffer, len);
    if (!ok) std::printf("ERROR");
    return ok;
}
