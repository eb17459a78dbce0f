// tavik: the USB interface board from the command line, through the exports
// of Tavik_DAC_Intf as any host calls them. The library's own console text
// passes through; the tool adds a result line and its exit status:
// 0 success, 1 a failed request (or no board), 2 bad usage.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/tavik_dac_intf.h"
#include "tavik_version.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr size_t kSystemInfoSize = 256;
constexpr size_t kLocalRegBytes = 4;
constexpr unsigned long kMaxSwifBytes = 65535;

const char kUsage[] =
    "usage: tavik COMMAND [ARGS] [--board N]    (--board N anywhere on the line)\n"
    "  list                              boards attached\n"
    "  info [BOARD]                      the system information block\n"
    "  flash FILE [BOARD]                download firmware and wait for the board to restart\n"
    "  reset                             restart the board\n"
    "  eeprom read SEL ADDR LEN          SEL 0 or 1 for the board's EEPROMs, else a device code\n"
    "  eeprom write SEL ADDR HEX\n"
    "  spi config MM CSP CLKP CLKPH CLKDIV BITS\n"
    "  spi enable | spi disable\n"
    "  spi read AA | spi write AA V\n"
    "  reg read REG | reg write REG VALUE    board-local 32-bit registers\n"
    "  swif configure | start | stop | write HEX\n"
    "  --version                         the tool's version\n"
    "Numbers are decimal, or hexadecimal after 0x.\n";

struct UsageError {
    std::string message;
};

// Decimal, or hexadecimal after 0x; a leading zero is not octal. Negative
// values are taken where the argument is a signed byte.
long long Number(const std::string& text, long long low, long long high, const char* what) {
    const char* s = text.c_str();
    bool negative = false;
    if (*s == '-') {
        negative = true;
        ++s;
    }
    int base = 10;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
    }
    if (*s == '\0') throw UsageError{std::string(what) + ": '" + text + "' is not a number"};
    char* end = nullptr;
    errno = 0;
    const unsigned long long magnitude = std::strtoull(s, &end, base);
    if (*end != '\0' || errno != 0 || *s == '-' || *s == '+')
        throw UsageError{std::string(what) + ": '" + text + "' is not a number"};
    const long long value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    if (magnitude > 0xFFFFFFFFull || value < low || value > high)
        throw UsageError{std::string(what) + ": " + text + " is out of range (" + std::to_string(low) + " to " +
                         std::to_string(high) + ")"};
    return value;
}

std::vector<uint8_t> HexBytes(const std::string& text, const char* what) {
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != ':' && c != ',') digits += c;
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) digits.erase(0, 2);
    if (digits.empty() || digits.size() % 2 != 0)
        throw UsageError{std::string(what) + ": '" + text + "' is not an even number of hex digits"};
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        char pair[3] = {digits[i], digits[i + 1], '\0'};
        char* end = nullptr;
        const unsigned long b = std::strtoul(pair, &end, 16);
        if (*end != '\0' || pair[0] == '-' || pair[0] == '+')
            throw UsageError{std::string(what) + ": '" + text + "' is not hex bytes"};
        bytes.push_back(static_cast<uint8_t>(b));
    }
    return bytes;
}

void HexDump(const uint8_t* data, size_t n, uint32_t base) {
    for (size_t off = 0; off < n; off += 16) {
        std::printf("%08lx ", static_cast<unsigned long>(base + off));
        for (size_t i = 0; i < 16; ++i) {
            if (off + i < n)
                std::printf(" %02x", data[off + i]);
            else
                std::printf("   ");
        }
        std::printf("  |");
        for (size_t i = 0; i < 16 && off + i < n; ++i) {
            const uint8_t c = data[off + i];
            std::printf("%c", c >= 32 && c < 127 ? c : '.');
        }
        std::printf("|\n");
    }
}

// The result line that follows the library's own text, which often ends
// without a newline.
int Result(bool ok, const char* what) {
    std::printf("\n%s: %s\n", what, ok ? "ok" : "failed");
    std::fflush(stdout);
    return ok ? kExitOk : kExitFailed;
}

class Args {
public:
    Args(int argc, char** argv) : items_(argv + 1, argv + argc) {}

    bool empty() const { return pos_ >= items_.size(); }
    size_t left() const { return items_.size() - pos_; }
    std::string Next(const char* what) {
        if (empty()) throw UsageError{std::string("missing ") + what};
        return items_[pos_++];
    }
    long long NextNumber(const char* what, long long low, long long high) {
        return Number(Next(what), low, high, what);
    }
    // An optional last argument.
    bool TakeOptional(std::string* out) {
        if (empty()) return false;
        *out = items_[pos_++];
        return true;
    }
    void End() {
        if (!empty()) throw UsageError{"unexpected argument '" + items_[pos_] + "'"};
    }
    // Takes `name` and its value out of the arguments, wherever on the line
    // they are; false when it is not given.
    bool TakeOption(const char* name, std::string* value) {
        const auto at = std::find(items_.begin() + static_cast<std::ptrdiff_t>(pos_), items_.end(), name);
        if (at == items_.end()) return false;
        if (at + 1 == items_.end()) throw UsageError{std::string("missing ") + name + " value"};
        *value = *(at + 1);
        items_.erase(at, at + 2);
        if (std::find(items_.begin() + static_cast<std::ptrdiff_t>(pos_), items_.end(), name) != items_.end())
            throw UsageError{std::string(name) + " given twice"};
        return true;
    }

private:
    std::vector<std::string> items_;
    size_t pos_ = 0;
};

// A run-time error, on standard error as the usage errors are; the
// library's own text before it is flushed first, so the two stay in order
// on a terminal.
void Error(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "\ntavik: %s\n", message.c_str());
}

// Opens board `index`; null (after saying why) when there is none.
USB_Device* Board(long long index) {
    if (!InitTavik()) {
        Error("the board's device interface could not be registered");
        return nullptr;
    }
    const int count = GetDeviceCount();
    if (count <= 0) {
        Error("no board found (none attached, no permission to open it, or no USB access)");
        return nullptr;
    }
    if (index >= count) {
        Error("no board " + std::to_string(index) + ": " + std::to_string(count) + " board(s) found");
        return nullptr;
    }
    USB_Device* device = OpenDevice(static_cast<int>(index));
    if (device == nullptr) Error("board " + std::to_string(index) + " could not be opened");
    return device;
}

// The image is looked at before any board: a mistyped name must not cost a
// listing of the bus, nor reach a board at all.
bool ImageReadable(const std::string& file) {
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (f == nullptr) {
        Error(file + ": " + std::strerror(errno));
        return false;
    }
    std::fclose(f);
    return true;
}

int List() {
    if (!InitTavik()) return Result(false, "InitTavik");
    const int count = GetDeviceCount();
    for (int i = 0; i < count; ++i) std::printf("board %d\n", i);
    std::printf("%d board(s) found%s\n", count,
                count > 0 ? "" : " (none attached, no permission to open one, or no USB access)");
    return count > 0 ? kExitOk : kExitFailed;
}

int Info(USB_Device* device) {
    uint8_t info[kSystemInfoSize] = {};
    const bool ok = GetSystemInformation(device, info);
    if (ok) {
        // The block's layout is the firmware's and not documented, so it is
        // shown as it came.
        std::printf("\nsystem information (%u bytes):\n", static_cast<unsigned>(kSystemInfoSize));
        HexDump(info, sizeof info, 0);
    }
    return Result(ok, "GetSystemInformation");
}

int Flash(USB_Device* device, const std::string& file) {
    const int count = InstallFirmware(device, file.c_str());
    if (count > 0) std::printf("\nfirmware installed; %d board(s) found after the restart", count);
    return Result(count > 0, "InstallFirmware");
}

int Eeprom(USB_Device* device, Args& args, bool dry) {
    const std::string op = args.Next("eeprom read|write");
    const uint8_t selector = static_cast<uint8_t>(args.NextNumber("SEL", 0, 0xFF));
    const uint16_t address = static_cast<uint16_t>(args.NextNumber("ADDR", 0, 0xFFFF));
    if (op == "read") {
        const uint16_t length = static_cast<uint16_t>(args.NextNumber("LEN", 0, 0xFFFF));
        args.End();
        if (dry) return kExitOk;
        std::vector<uint8_t> data(length ? length : 1);
        const bool ok = ReadEEPROM(device, selector, address, data.data(), length);
        if (ok) HexDump(data.data(), length, address);
        return Result(ok, "ReadEEPROM");
    }
    if (op == "write") {
        std::vector<uint8_t> data = HexBytes(args.Next("HEX"), "HEX");
        args.End();
        if (dry) return kExitOk;
        if (data.size() > 0xFFFF) throw UsageError{"HEX: more than 65535 bytes"};
        return Result(WriteEEPROM(device, selector, address, data.data(), static_cast<uint16_t>(data.size())),
                      "WriteEEPROM");
    }
    throw UsageError{"eeprom: '" + op + "' is neither read nor write"};
}

int8_t SignedByte(Args& args, const char* what) { return static_cast<int8_t>(args.NextNumber(what, -128, 255)); }

int Spi(USB_Device* device, Args& args, bool dry) {
    const std::string op = args.Next("spi config|enable|disable|read|write");
    if (op == "config") {
        int8_t v[6];
        const char* names[6] = {"MM", "CSP", "CLKP", "CLKPH", "CLKDIV", "BITS"};
        for (int i = 0; i < 6; ++i) v[i] = SignedByte(args, names[i]);
        args.End();
        if (dry) return kExitOk;
        return Result(ConfigSPI(device, v[0], v[1], v[2], v[3], v[4], v[5]), "ConfigSPI");
    }
    if (op == "enable" || op == "disable") {
        args.End();
        if (dry) return kExitOk;
        return op == "enable" ? Result(SPI_Enable(device), "SPI_Enable") : Result(SPI_Disable(device), "SPI_Disable");
    }
    if (op == "read") {
        const int8_t aa = SignedByte(args, "AA");
        args.End();
        if (dry) return kExitOk;
        int8_t v = 0;
        const bool ok = ReadSPI(device, aa, &v);
        if (ok) std::printf("\n0x%02X", static_cast<uint8_t>(v));
        return Result(ok, "ReadSPI");
    }
    if (op == "write") {
        const int8_t aa = SignedByte(args, "AA");
        const int8_t v = SignedByte(args, "V");
        args.End();
        if (dry) return kExitOk;
        return Result(WriteSPI(device, aa, v), "WriteSPI");
    }
    throw UsageError{"spi: '" + op + "' is none of config, enable, disable, read, write"};
}

int Reg(USB_Device* device, Args& args, bool dry) {
    const std::string op = args.Next("reg read|write");
    const uint16_t reg = static_cast<uint16_t>(args.NextNumber("REG", 0, 0xFFFF));
    uint8_t value[kLocalRegBytes] = {};
    if (op == "read") {
        args.End();
        if (dry) return kExitOk;
        const bool ok = ReadLocalReg(device, reg, value);
        if (ok) {
            const uint32_t word = value[0] | value[1] << 8 | value[2] << 16 | static_cast<uint32_t>(value[3]) << 24;
            std::printf("\n0x%08lX", static_cast<unsigned long>(word));
        }
        return Result(ok, "ReadLocalReg");
    }
    if (op == "write") {
        const uint32_t word = static_cast<uint32_t>(args.NextNumber("VALUE", -0x80000000LL, 0xFFFFFFFFLL));
        args.End();
        if (dry) return kExitOk;
        for (size_t i = 0; i < kLocalRegBytes; ++i) value[i] = static_cast<uint8_t>(word >> (8 * i));
        return Result(WriteLocalReg(device, reg, value), "WriteLocalReg");
    }
    throw UsageError{"reg: '" + op + "' is neither read nor write"};
}

int Swif(USB_Device* device, Args& args, bool dry) {
    const std::string op = args.Next("swif configure|start|stop|write");
    if (op == "write") {
        std::vector<uint8_t> data = HexBytes(args.Next("HEX"), "HEX");
        args.End();
        if (dry) return kExitOk;
        if (data.size() > kMaxSwifBytes) throw UsageError{"HEX: more than 65535 bytes"};
        return Result(WriteSWIF(device, data.data(), static_cast<uint32_t>(data.size())), "WriteSWIF");
    }
    args.End();
    if (op != "configure" && op != "start" && op != "stop")
        throw UsageError{"swif: '" + op + "' is none of configure, start, stop, write"};
    if (dry) return kExitOk;
    if (op == "configure") return Result(ConfigureSWIF(device), "ConfigureSWIF");
    if (op == "start") return Result(StartSWIF(device), "StartSWIF");
    if (op == "stop") return Result(StopSWIF(device), "StopSWIF");
    throw UsageError{"swif: '" + op + "' is none of configure, start, stop, write"};
}

// Parses a board command's arguments without touching the board.
void Check(const std::string& command, Args& args) {
    if (command == "eeprom") Eeprom(nullptr, args, true);
    if (command == "spi") Spi(nullptr, args, true);
    if (command == "reg") Reg(nullptr, args, true);
    if (command == "swif") Swif(nullptr, args, true);
}

int Run(Args& args) {
    long long board = 0;
    std::string text;
    if (args.TakeOption("--board", &text)) board = Number(text, 0, 0x7FFFFFFF, "--board");
    const std::string command = args.Next("command");
    if (command == "--version" || command == "-V") {
        args.End();
        std::printf("tavik %s\n", TAVIK_VERSION);
        return kExitOk;
    }
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (command == "list") {
        args.End();
        return List();
    }

    // Every other command works on one board; arguments are checked before
    // the board is touched.
    std::string file;
    std::string optional;
    if (command == "info") {
        if (args.TakeOptional(&optional)) board = Number(optional, 0, 0x7FFFFFFF, "BOARD");
        args.End();
    } else if (command == "flash") {
        file = args.Next("FILE");
        if (args.TakeOptional(&optional)) board = Number(optional, 0, 0x7FFFFFFF, "BOARD");
        args.End();
    } else if (command == "reset") {
        args.End();
    } else if (command != "eeprom" && command != "spi" && command != "reg" && command != "swif") {
        throw UsageError{"unknown command '" + command + "'"};
    }

    // The remaining commands parse their arguments first too: a dry pass over
    // a copy, so that a usage error never reaches the board.
    if (command == "eeprom" || command == "spi" || command == "reg" || command == "swif") {
        Args dry = args;
        Check(command, dry);
    }
    if (command == "flash" && !ImageReadable(file)) return kExitFailed;
    USB_Device* device = Board(board);
    if (device == nullptr) return kExitFailed;
    if (command == "info") return Info(device);
    if (command == "flash") return Flash(device, file);
    if (command == "reset") return Result(ResetTavik(device), "ResetTavik");
    if (command == "eeprom") return Eeprom(device, args, false);
    if (command == "spi") return Spi(device, args, false);
    if (command == "reg") return Reg(device, args, false);
    return Swif(device, args, false);
}

}  // namespace

int main(int argc, char** argv) {
    Args args(argc, argv);
    try {
        if (args.empty()) throw UsageError{"missing command"};
        return Run(args);
    } catch (const UsageError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "tavik: %s\n%s", e.message.c_str(), kUsage);
        return kExitUsage;
    }
}
