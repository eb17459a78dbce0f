// Sequences of the board library's exports on the emulated bus: any device
// (the two boards' objects, none, or whatever OpenDevice gives for any
// index), any EEPROM selector, address and length, SPI and register values,
// SWIF buffers of any length, firmware images of any size with the board
// staying away for any number of enumerations and ESC pressed or not, and
// the k-th transfer of either board made to fail. The image path is any kind
// of file: none (null), missing, regular, empty, a directory, a symlink to
// the image or to nothing, or a FIFO that a writer fills with the image.
//
// Buffers are allocated at exactly the size the call is told, so a byte
// touched past the end is an AddressSanitizer report. Every export's result
// must be what the board's log shows: true only when its one transfer went
// through, and then a read's bytes are the board's. The firmware download's
// wait for the board must end within its bound on the virtual clock.
//
// InitTavik runs once per process: each call makes a new library object and
// keeps the old one (its devices may still be in a host's hands), which
// LeakSanitizer would report once per input.
#include "board/tavik_dac_intf.h"
#include "emu/board/emu_board.h"
#include "emu/clock.h"
#include "fuzz/byte_reader.h"
#include "fuzz/quiet_stdout.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMaxCalls = 48;
constexpr int kBoards = 2;
constexpr uint64_t kWaitBoundMs = 1500 + 30000;

void Check(bool ok) {
    if (!ok) std::abort();
}

// Two boards of the library's interface and one of another, the library
// initialised over them, and a file for the firmware images. Lives for the
// whole process.
struct World : QuietStdout {
    emu::EmuBoard* boards[kBoards] = {};
    USB_Device* devices[kBoards] = {};
    std::string dir, imagePath, emptyPath, dirPath, linkPath, danglingPath, fifoPath;

    World() {
        for (auto& b : boards) b = &emu::Bus().Attach();
        emu::Bus().Attach().guid = "{11111111-2222-3333-4444-555555555555}";
        char templ[] = "/tmp/fuzz_board_XXXXXX";
        Check(::mkdtemp(templ) != nullptr);
        dir = templ;
        imagePath = dir + "/image.bin";
        emptyPath = dir + "/empty.bin";
        dirPath = dir + "/directory";
        linkPath = dir + "/link.bin";
        danglingPath = dir + "/dangling.bin";
        fifoPath = dir + "/fifo";
        std::FILE* empty = std::fopen(emptyPath.c_str(), "wb");
        Check(empty != nullptr);
        std::fclose(empty);
        Check(::mkdir(dirPath.c_str(), 0700) == 0);
        Check(::symlink(imagePath.c_str(), linkPath.c_str()) == 0);
        Check(::symlink((dir + "/nothing").c_str(), danglingPath.c_str()) == 0);
        Check(::mkfifo(fifoPath.c_str(), 0600) == 0);
        // A reader that stops early must not kill the FIFO's writer.
        ::signal(SIGPIPE, SIG_IGN);
        Quiet();
        Check(InitTavik());
        Loud();
    }
    ~World() {
        for (const std::string* p : {&imagePath, &emptyPath, &linkPath, &danglingPath, &fifoPath}) std::remove(p->c_str());
        ::rmdir(dirPath.c_str());
        ::rmdir(dir.c_str());
    }

    // Fresh boards, clock, keyboard and log for each input, so memory stays
    // bounded and an input means the same whenever it runs.
    void Reset() {
        for (auto* b : boards) *b = emu::EmuBoard{};
        emu::Clock() = emu::VirtualClock{};
        emu::Console() = emu::EmuConsole{};
        Check(GetDeviceCount() == kBoards);
        for (int i = 0; i < kBoards; ++i) {
            devices[i] = OpenDevice(i);
            Check(devices[i] != nullptr);
        }
        emu::Bus().events.clear();
        emu::Bus().enumerations = 0;
    }
};

World& TheWorld() {
    static World world;
    return world;
}

// Exactly `n` bytes on the heap (a real block also for n = 0), filled from the input.
std::unique_ptr<uint8_t[]> Buffer(fuzz::ByteReader& r, size_t n) {
    std::unique_ptr<uint8_t[]> b(new uint8_t[n]);
    const uint8_t fill = r.Take<uint8_t>();
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(fill + i * 31);
    return b;
}

// The control transfers logged from event `from` on.
std::vector<emu::Transfer> TransfersSince(size_t from) {
    std::vector<emu::Transfer> out;
    const auto& events = emu::Bus().events;
    for (size_t i = from; i < events.size(); ++i)
        if (events[i].kind == emu::Event::Control) out.push_back(events[i].transfer);
    return out;
}

// A request export made at most one transfer, and its result is that
// transfer's; a read that succeeded holds the board's bytes.
void CheckRequest(size_t from, bool result, const uint8_t* readInto = nullptr, size_t readSize = 0) {
    const auto log = TransfersSince(from);
    Check(log.size() <= 1);
    Check(result == (!log.empty() && log[0].ok));
    if (result && readInto) {
        Check(log[0].deviceToHost() && log[0].data.size() == readSize);
        Check(readSize == 0 || std::memcmp(readInto, log[0].data.data(), readSize) == 0);
    }
}

uint16_t Length(fuzz::ByteReader& r) {
    // Mostly short, sometimes anything a 16-bit length can say.
    const uint8_t pick = r.Take<uint8_t>();
    if (pick < 200) return static_cast<uint16_t>(pick % 80);
    return r.Take<uint16_t>();
}

// Fills the FIFO with the image once a reader opens it, and gives up when
// the download is over without one (an open that refuses a FIFO).
class FifoWriter {
public:
    FifoWriter(const std::string& path, std::vector<uint8_t> image)
        : thread_([this, path, bytes = std::move(image)] {
              int fd = -1;
              while (fd < 0 && !done_) {
                  fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
                  if (fd < 0) ::usleep(50);
              }
              if (fd < 0) return;
              ::fcntl(fd, F_SETFL, 0);
              for (size_t at = 0; at < bytes.size();) {
                  const ssize_t n = ::write(fd, bytes.data() + at, bytes.size() - at);
                  if (n <= 0) break;  // the reader closed it
                  at += static_cast<size_t>(n);
              }
              ::close(fd);
          }) {}
    ~FifoWriter() {
        done_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::thread thread_;
};

int InstallOne(World& w, fuzz::ByteReader& r, USB_Device* device) {
    // Kinds 0 to 3 as ever (none, missing, the image twice), then the others.
    enum Kind { Null, Missing, Image, ImageToo, Empty, Directory, Symlink, Dangling, Fifo, kKinds };
    const uint8_t which = r.Take<uint8_t>() % kKinds;
    const char* path = nullptr;
    switch (which) {
    case Null: break;
    case Missing: path = "/nonexistent/dir/image.bin"; break;
    case Empty: path = w.emptyPath.c_str(); break;
    case Directory: path = w.dirPath.c_str(); break;
    case Symlink: path = w.linkPath.c_str(); break;
    case Dangling: path = w.danglingPath.c_str(); break;
    // Only a FIFO with a writer: one without would block the open.
    case Fifo: path = w.fifoPath.c_str(); break;
    default: path = w.imagePath.c_str(); break;
    }
    std::vector<uint8_t> image;
    if (which == Image || which == ImageToo || which == Symlink || which == Fifo) {
        const uint8_t pick = r.Take<uint8_t>();
        size_t size = pick < 160 ? r.Below(3 * 1024 + 2) : pick < 250 ? (pick % 4) * 1024 : 65536 + r.Below(6000);
        image.resize(size);
        for (size_t i = 0; i < size; ++i) image[i] = static_cast<uint8_t>(i * 7 + (i >> 10));
        if (which != Fifo) {
            std::FILE* f = std::fopen(w.imagePath.c_str(), "wb");
            Check(f != nullptr);
            if (size) Check(std::fwrite(image.data(), 1, size, f) == size);
            std::fclose(f);
        }
    }
    for (auto* b : w.boards) {
        const uint8_t away = r.Take<uint8_t>();
        b->absentEnumerations = away < 32 ? -1 : away % 80;
    }
    emu::Console().terminal = r.Take<uint8_t>() & 1;
    emu::Console().escapeAtPoll = r.Take<uint8_t>() % 70;
    emu::Console().polls = 0;

    const size_t from = emu::Bus().events.size();
    const uint64_t sleptBefore = emu::Clock().sleptMs;
    int count;
    if (which == Fifo) {
        FifoWriter writer(w.fifoPath, image);
        count = InstallFirmware(device, path);
    } else {
        count = InstallFirmware(device, path);
    }
    Check(count >= 0 && count <= kBoards);
    if (which == Null || which == Missing || which == Dangling || device == nullptr)
        Check(count == 0 && emu::Bus().events.size() == from);
    // The wait ends: the time-out bounds it whatever the board and the keyboard do.
    Check(emu::Clock().sleptMs - sleptBefore <= kWaitBoundMs);
    int enumerations = 0;
    for (size_t i = from; i < emu::Bus().events.size(); ++i)
        enumerations += emu::Bus().events[i].kind == emu::Event::List;
    Check(enumerations <= 60);
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    World& w = TheWorld();
    fuzz::ByteReader r(data, size);
    w.Quiet();
    w.Reset();
    int lastCount = kBoards;

    for (int call = 0; call < kMaxCalls && !r.empty(); ++call) {
        const uint8_t op = r.Take<uint8_t>() % 20;
        const uint8_t pick = r.Take<uint8_t>() % 8;
        USB_Device* device = pick < 5 ? w.devices[0] : pick < 7 ? w.devices[1] : nullptr;
        const size_t from = emu::Bus().events.size();
        switch (op) {
        case 0: {  // fail the k-th transfer of a board from now on (0: none)
            w.boards[r.Below(kBoards)]->faults.FailCall(r.Below(6));
            break;
        }
        case 1:
            lastCount = GetDeviceCount();
            Check(lastCount >= 0 && lastCount <= kBoards);
            break;
        case 2: {
            const int index = r.Interesting();
            USB_Device* d = OpenDevice(index);
            // A board's object follows the board: with one away, the other's
            // object is at position 0.
            if (index < 0 || index >= lastCount) Check(d == nullptr);
            else Check(d == w.devices[0] || d == w.devices[1]);
            break;
        }
        case 3: {
            const bool withBuffer = r.Take<uint8_t>() % 8 != 0;
            auto info = Buffer(r, 256);
            const bool ok = GetSystemInformation(device, withBuffer ? info.get() : nullptr);
            CheckRequest(from, ok, info.get(), 256);
            break;
        }
        case 4:
            CheckRequest(from, ResetTavik(device));
            break;
        case 5:
        case 6: {
            const uint8_t selector = static_cast<uint8_t>(r.Interesting());
            const uint16_t address = static_cast<uint16_t>(r.Interesting());
            const uint16_t length = Length(r);
            const bool withBuffer = r.Take<uint8_t>() % 8 != 0;
            auto buffer = Buffer(r, length);
            uint8_t* p = withBuffer ? buffer.get() : nullptr;
            if (op == 5) {
                CheckRequest(from, ReadEEPROM(device, selector, address, p, length), buffer.get(), length);
            } else {
                const std::vector<uint8_t> before(buffer.get(), buffer.get() + length);
                CheckRequest(from, WriteEEPROM(device, selector, address, p, length));
                Check(length == 0 || std::memcmp(before.data(), buffer.get(), length) == 0);
            }
            break;
        }
        case 7: {
            const auto v = r.Bytes(6);
            CheckRequest(from, ConfigSPI(device, static_cast<int8_t>(v[0]), static_cast<int8_t>(v[1]),
                                         static_cast<int8_t>(v[2]), static_cast<int8_t>(v[3]),
                                         static_cast<int8_t>(v[4]), static_cast<int8_t>(v[5])));
            break;
        }
        case 8:
            CheckRequest(from, SPI_Enable(device));
            break;
        case 9:
            CheckRequest(from, SPI_Disable(device));
            break;
        case 10: {
            const int8_t aa = r.Take<int8_t>();
            const bool withBuffer = r.Take<uint8_t>() % 8 != 0;
            auto v = Buffer(r, 1);
            const bool ok = ReadSPI(device, aa, withBuffer ? reinterpret_cast<int8_t*>(v.get()) : nullptr);
            CheckRequest(from, ok, v.get(), 1);
            break;
        }
        case 11: {
            const int8_t aa = r.Take<int8_t>();
            CheckRequest(from, WriteSPI(device, aa, r.Take<int8_t>()));
            break;
        }
        case 12:
        case 13: {
            const uint16_t reg = static_cast<uint16_t>(r.Interesting());
            const bool withBuffer = r.Take<uint8_t>() % 8 != 0;
            auto value = Buffer(r, 4);
            uint8_t* p = withBuffer ? value.get() : nullptr;
            if (op == 12) {
                CheckRequest(from, ReadLocalReg(device, reg, p), value.get(), 4);
            } else {
                const std::vector<uint8_t> before(value.get(), value.get() + 4);
                CheckRequest(from, WriteLocalReg(device, reg, p));
                Check(std::memcmp(before.data(), value.get(), 4) == 0);
            }
            break;
        }
        case 14:
            CheckRequest(from, ConfigureSWIF(device));
            break;
        case 15:
            CheckRequest(from, StartSWIF(device));
            break;
        case 16:
            CheckRequest(from, StopSWIF(device));
            break;
        case 17: {
            // Up to one past what a request can carry, usually short, often
            // with no zero byte inside.
            const uint8_t lengthPick = r.Take<uint8_t>();
            const uint32_t len = lengthPick < 200 ? lengthPick % 64
                                 : lengthPick < 250 ? 0xFFFFu + (lengthPick & 1)
                                                    : static_cast<uint32_t>(r.Interesting());
            const size_t allocated = len <= 0x10000 ? len : 0;
            const bool withBuffer = r.Take<uint8_t>() % 8 != 0 && allocated == len;
            auto buffer = Buffer(r, allocated);
            const bool ok = WriteSWIF(device, withBuffer ? buffer.get() : nullptr, len);
            CheckRequest(from, ok);
            if (len > 0xFFFF) Check(!ok && TransfersSince(from).empty());
            break;
        }
        default:  // 18, 19: a firmware download
            InstallOne(w, r, device);
            // Its wait enumerates: OpenDevice now answers from that count.
            for (size_t i = from; i < emu::Bus().events.size(); ++i)
                if (emu::Bus().events[i].kind == emu::Event::List) lastCount = emu::Bus().events[i].result;
            break;
        }
    }
    w.Loud();
    return 0;
}
