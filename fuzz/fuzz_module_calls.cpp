// Sequences of the module's calls, just below the Python glue, on the
// emulated build: configuration runs with any switches, masks and cable
// types, listings, and every access function on the rows the latest listing
// gave (now and then on an invented handle), with the row's ports and the
// register file's registers most of the time, and any addresses, bit counts,
// poll limits and buffer sizes.
// Buffers are allocated at exactly the size the call is told, so a byte
// touched past the end is an AddressSanitizer report.
#include "fuzz/byte_reader.h"
#include "fuzz/module_hardware.h"
#include "module/entry_points.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr size_t kMaxBuffer = 1024;
constexpr int kMaxCalls = 64;
bool configuredThisInput = false;

// The rows the latest listing gave: a call picks one of them most of the
// time, so it reaches a back end instead of the handle check.
struct Row {
    long handle;
    int numPorts;
};

std::vector<Row> ListedRows() {
    std::vector<Row> rows;
    for (int index = 0; index < 64; ++index) {
        const DeviceListing row = ModulePhyEnumDevice(index);
        if (row.status != 0) break;
        rows.push_back({row.deviceHandle, row.numPorts});
    }
    return rows;
}

struct Target {
    long handle = 0;
    int numPorts = 0;
};

// A listed row (any of them), or now and then an invented handle.
Target PickTarget(fuzz::ByteReader& in) {
    const uint8_t pick = in.Take<uint8_t>();
    if (pick < 224) {
        const std::vector<Row> rows = ListedRows();
        if (!rows.empty()) {
            const Row& row = rows[in.Below(static_cast<uint32_t>(rows.size()))];
            return {row.handle, row.numPorts};
        }
    }
    return {static_cast<long>(in.Take<int64_t>()), 0};
}

long PickHandle(fuzz::ByteReader& in) { return PickTarget(in).handle; }

// Mostly one of the row's ports (or one past the last), else anything.
int PickPort(fuzz::ByteReader& in, const Target& t) {
    if (in.Take<uint8_t>() < 200) return static_cast<int>(in.Below(static_cast<uint32_t>(t.numPorts) + 1));
    return in.Interesting();
}

// Mostly a register of the file (0 to 31, where the traffic model's controls
// live), else anything.
int PickReg(fuzz::ByteReader& in) {
    if (in.Take<uint8_t>() < 200) return static_cast<int>(in.Below(32));
    return in.Interesting();
}

// Any length up to the limit, short ones far more often: a memory-window
// byte over the parallel port is a few hundred line changes.
size_t PickSize(fuzz::ByteReader& in, size_t limit) {
    const uint8_t pick = in.Take<uint8_t>();
    if (pick < 224) return pick % 17 < limit ? pick % 17 : limit;
    return in.Below(static_cast<uint32_t>(limit) + 1);
}

// A heap buffer of exactly `size` bytes (null when empty, as a script's empty buffer may be).
std::unique_ptr<uint8_t[]> Buffer(fuzz::ByteReader& in, size_t size) {
    if (size == 0) return nullptr;
    std::unique_ptr<uint8_t[]> b(new uint8_t[size]);
    for (size_t i = 0; i < size; ++i) b[i] = in.Take<uint8_t>();
    return b;
}

void OneCall(fuzz::ByteReader& in) {
    switch (in.Below(13)) {
    case 12:
        fuzz::ArmFault(in);
        break;
    case 0: {
        // A configuration run enumerates every port, by far the slowest call;
        // the table it leaves serves every later call, inputs after this one
        // included, so it is run now and then and at most once an input.
        if (in.Take<uint8_t>() >= 64 || configuredThisInput) break;
        configuredThisInput = true;
        int simulation = in.Take<uint8_t>() & 1;
        int second = in.Interesting();
        int mask = in.Take<uint8_t>() < 128 ? in.Take<uint8_t>() & 0xF : in.Take<int32_t>();
        int diag = in.Take<uint8_t>() & 1;
        int jtag = in.Take<uint8_t>() & 1;
        int cable = in.Interesting();
        ModulePhySetConfig(simulation, second, mask, diag, jtag, cable);
        break;
    }
    case 1:
        ModulePhyEnumDevice(in.Interesting());
        break;
    case 2:
    case 3: {
        const Target t = PickTarget(in);
        const long handle = t.handle;
        int port = PickPort(in, t), address = in.Take<uint8_t>() < 160 ? static_cast<int>(in.Below(0x10000)) : in.Interesting();
        size_t size = PickSize(in, kMaxBuffer);
        auto buffer = Buffer(in, size);
        if (in.Take<uint8_t>() & 1)
            ModulePhyReadMem(handle, port, address, buffer.get(), static_cast<int>(size));
        else
            ModulePhyWriteMem(handle, port, address, buffer.get(), static_cast<int>(size));
        break;
    }
    case 4: {
        const Target t = PickTarget(in);
        int value = 0;
        const int port = PickPort(in, t);
        ModulePhyReadReg(t.handle, port, PickReg(in), &value);
        break;
    }
    case 5: {
        const Target t = PickTarget(in);
        const int port = PickPort(in, t), reg = PickReg(in);
        ModulePhyWriteReg(t.handle, port, reg, in.Take<uint8_t>() < 128 ? in.Take<uint16_t>() : in.Take<int32_t>());
        break;
    }
    case 6: {
        long handle = PickHandle(in);
        long value = 0;
        ModuleMacReadReg(handle, in.Interesting(), &value);
        break;
    }
    case 7: {
        long handle = PickHandle(in);
        int offset = in.Interesting();
        ModuleMacWriteReg(handle, offset, in.Take<uint32_t>());
        break;
    }
    case 8:
        ModuleGetLptPortMap();
        break;
    case 9:
        ModulePhyJtagReset(PickHandle(in));
        break;
    case 10:
    case 11: {
        bool data = in.Below(2);
        long handle = PickHandle(in);
        // Buffers of any size up to 80 bytes, and mostly a bit count that
        // fits them or just misses: the scan itself runs, not only the check.
        size_t tdiSize = PickSize(in, 80), tdoSize = PickSize(in, 80);
        const int fits = static_cast<int>((tdiSize < tdoSize ? tdiSize : tdoSize) * 8);
        const uint8_t bitPick = in.Take<uint8_t>();
        int bits = bitPick < 200 ? static_cast<int>(in.Below(static_cast<uint32_t>(fits) + 9))
                   : bitPick < 230 ? static_cast<int>(in.Below(600)) : in.Interesting();
        auto tdi = Buffer(in, tdiSize);
        auto tdo = Buffer(in, tdoSize);
        if (data) {
            // Poll limits stay short: the virtual ticks advance once per
            // reading, so each millisecond of limit is a few scans.
            const uint8_t limitPick = in.Take<uint8_t>();
            int timeoutMs = limitPick < 240 ? static_cast<int>(in.Below(60)) : in.Interesting() % 200;
            ModulePhyJtagDR(handle, tdi.get(), static_cast<int>(tdiSize), bits, tdo.get(),
                            static_cast<int>(tdoSize), timeoutMs);
        } else {
            ModulePhyJtagIR(handle, tdi.get(), static_cast<int>(tdiSize), bits, tdo.get(),
                            static_cast<int>(tdoSize));
        }
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz::ModuleHardware hardware;
    hardware.Reset();
    configuredThisInput = false;
    fuzz::ByteReader in(data, size);
    for (int calls = 0; calls < kMaxCalls && !in.empty(); ++calls) OneCall(in);
    return 0;
}
