// Linked into the tavik program built over the emulated board: before main
// runs it attaches the boards that TAVIK_EMU_BOARDS asks for, and at exit it
// writes every control transfer the boards saw to TAVIK_EMU_LOG, one line
// each: bmRequestType bRequest wValue wIndex wLength ok data (hex), so a test
// can check what the tool sent from outside its process.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" int EmuAttachBoard(void);
extern "C" int EmuTransferCount(void);
extern "C" bool EmuTransferSetup(int i, uint16_t* fields);
extern "C" int EmuTransferData(int i, uint8_t* out, int cap);

namespace {

void WriteLog() {
    const char* path = std::getenv("TAVIK_EMU_LOG");
    if (path == nullptr) return;
    std::FILE* log = std::fopen(path, "w");
    if (log == nullptr) return;
    std::vector<uint8_t> data(70000);
    for (int i = 0; i < EmuTransferCount(); ++i) {
        uint16_t f[6] = {};
        EmuTransferSetup(i, f);
        std::fprintf(log, "%02X %02X %04X %04X %u %u ", f[0], f[1], f[2], f[3], f[4], f[5]);
        const int size = EmuTransferData(i, data.data(), static_cast<int>(data.size()));
        for (int b = 0; b < size && b < static_cast<int>(data.size()); ++b) std::fprintf(log, "%02X", data[b]);
        std::fprintf(log, "\n");
    }
    std::fclose(log);
}

struct Boards {
    Boards() {
        const char* count = std::getenv("TAVIK_EMU_BOARDS");
        for (int i = count ? std::atoi(count) : 0; i > 0; --i) EmuAttachBoard();
        // The bus must exist before the handler is registered, so that it is
        // destroyed after the handler has read it, with no board attached too.
        EmuTransferCount();
        std::atexit(WriteLog);
    }
} boards;

}  // namespace
