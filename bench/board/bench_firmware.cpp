// The board's firmware download against the emulated board: control
// transfers and microseconds per KiB of image, at 64 KiB, 1 MiB and 16 MiB.
//
// The download ends with the board's restart, which the library waits out
// with a settle sleep and polls. Sleeps run on the emulated clock here and
// cost no time; what the wait still costs (freeing the device, enumerating
// until the board is back, connecting again), and the start and finish
// requests, is the same for any image, so an empty image's download is timed
// alongside and its median is taken off every sample. What is left is the
// chunk phase: reading the file and sending it.
#include "bench/samples.h"
#include "board/tavik_dac_intf.h"
#include "emu/board/emu_board.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr double kKiB = 1024.0;

// The library prints a dot per chunk; a 16 MiB image would bury the figures.
class StdoutToNull {
public:
    StdoutToNull() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~StdoutToNull() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_;
};

std::string TempDir() {
    const char* dir = std::getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

// An image file of `bytes` pseudo-random bytes; removed when done.
class Image {
public:
    explicit Image(size_t bytes) {
        path_ = TempDir() + "/qx_bench_firmware_XXXXXX";
        const int fd = mkstemp(&path_[0]);
        uint32_t x = 2463534242u;
        std::vector<uint8_t> data(bytes);
        for (uint8_t& b : data) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            b = static_cast<uint8_t>(x);
        }
        ok_ = fd >= 0 && write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
        if (fd >= 0) close(fd);
        data_ = std::move(data);
    }
    ~Image() { unlink(path_.c_str()); }
    const char* path() const { return path_.c_str(); }
    bool ok() const { return ok_; }
    const std::vector<uint8_t>& data() const { return data_; }

private:
    std::string path_;
    std::vector<uint8_t> data_;
    bool ok_ = false;
};

struct Board {
    emu::EmuBoard* board;
    USB_Device* device;
};

Board& Open() {
    static Board b = [] {
        StdoutToNull quiet;
        Board out{&emu::Bus().Attach(), nullptr};
        InitTavik();
        GetDeviceCount();
        out.device = OpenDevice(0);
        return out;
    }();
    return b;
}

// One download, its time, and the control transfers it made.
double Download(const Board& b, const Image& image, int* transfers) {
    emu::Bus().events.clear();
    const auto start = bench::Clock::now();
    const int count = InstallFirmware(b.device, image.path());
    const double ns = bench::Nanoseconds(start, bench::Clock::now());
    *transfers = count == 1 ? emu::Bus().Count(emu::Event::Control) : -1;
    return ns;
}

double FixedPartNs(const Board& b) {
    static const double ns = [&] {
        const Image empty(0);
        bench::Samples samples;
        int transfers = 0;
        for (int i = 0; i < 2000; ++i) samples.Add(Download(b, empty, &transfers));
        return samples.Median();
    }();
    return ns;
}

void BM_InstallFirmware(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0));
    const Image image(bytes);
    if (!image.ok()) return state.SkipWithError("could not write the image file");
    StdoutToNull quiet;
    const Board& b = Open();
    if (b.device == nullptr) return state.SkipWithError("the emulated board was not found");
    const double fixedNs = FixedPartNs(b);
    const double kib = static_cast<double>(bytes) / kKiB;

    bench::Samples perKiB;
    int transfers = 0;
    for (auto _ : state) {
        const double ns = Download(b, image, &transfers);
        if (transfers < 0) {
            state.SkipWithError("the download failed or the board did not come back");
            break;
        }
        perKiB.Add((ns - fixedNs) / kib);
        state.SetIterationTime(ns * 1e-9);
    }
    if (b.board->firmware != image.data()) state.SkipWithError("the board holds another image than the file");
    if (perKiB.empty()) return;
    state.counters["transfers_per_kib"] = transfers / kib;
    state.counters["min_us_per_kib"] = perKiB.Min() / 1000.0;
    state.counters["median_us_per_kib"] = perKiB.Median() / 1000.0;
    state.counters["fixed_us"] = fixedNs / 1000.0;
}
BENCHMARK(BM_InstallFirmware)
    ->ArgName("bytes")
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Arg(16 << 20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
