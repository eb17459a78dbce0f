// Sends one MDIO frame over the emulated port and writes the MDC and MDIO
// levels as a CSV that logic-analyser software imports (one row per change).
//
//   lpt_frame_csv <cable 1|2|3> read <address> <register> [out.csv]
//   lpt_frame_csv <cable 1|2|3> write <address> <register> <value> [out.csv]
//
// A register-file PHY with the vendor identifier sits at <address>; numbers
// may be given in decimal or as 0x... hex. Without out.csv the CSV goes to
// standard output; the value read goes to standard error.
#include "contract/phy_id.h"
#include "emu/lpt/emu_port.h"
#include "emu/phy/register_phy.h"
#include "lpt/lpt_backend.h"
#include "lpt/lpt_ports.h"
#include "module/device_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: lpt_frame_csv <cable 1|2|3> read <address> <register> [out.csv]\n"
                 "       lpt_frame_csv <cable 1|2|3> write <address> <register> <value> [out.csv]\n");
    return 2;
}

bool Number(const char* text, long low, long high, long* out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 0);
    if (end == text || *end != '\0' || value < low || value > high) return false;
    *out = value;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return Usage();
    long cable = 0, address = 0, reg = 0, value = 0;
    const bool write = std::strcmp(argv[2], "write") == 0;
    if (!write && std::strcmp(argv[2], "read") != 0) return Usage();
    const int valueArgs = write ? 6 : 5;
    if (argc < valueArgs || argc > valueArgs + 1) return Usage();
    if (!Number(argv[1], 1, 3, &cable) || !Number(argv[3], 0, 31, &address) || !Number(argv[4], 0, 31, &reg) ||
        (write && !Number(argv[5], 0, 0xFFFF, &value))) {
        return Usage();
    }
    const char* outPath = argc > valueArgs ? argv[valueArgs] : nullptr;

    constexpr uint16_t kBase = 0x378;
    emu::EmuParallelPort& port = emu::Lpt().AddPort("LPT1", kBase, static_cast<emu::Cable>(cable));
    emu::RegisterPhy phy(VendorIdHigh, static_cast<uint16_t>(VendorIdLow << 10 | 0x090));
    phy.regs[reg] = 0xA5C3;
    port.slave.Place(static_cast<int>(address), &phy);

    ConfigureInterfaces(0, 0, 0, 0, 0, static_cast<int>(cable));  // the wiring, no enumeration
    LptInit();
    LptSlot slot{kBase, static_cast<int32_t>(address), 1};
    const BackendHandle handle = reinterpret_cast<BackendHandle>(&slot);
    port.ClearTrace();
    if (write) {
        LptWriteReg(handle, 0, static_cast<int>(reg), static_cast<uint16_t>(value));
    } else {
        uint16_t read = 0;
        LptReadReg(handle, 0, static_cast<int>(reg), &read);
        std::fprintf(stderr, "read 0x%04X\n", read);
    }

    const std::string csv = port.LevelsCsv();
    FILE* out = outPath != nullptr ? std::fopen(outPath, "w") : stdout;
    if (out == nullptr) {
        std::perror(outPath);
        return 1;
    }
    std::fputs(csv.c_str(), out);
    if (out != stdout) std::fclose(out);
    return 0;
}
