// Sequences of the module's calls, just below the Python glue, on the
// emulated build: configuration runs with any switches, masks and cable
// types, listings, and every access function with listed and invented
// handles, any ports, registers, addresses, bit counts and buffer sizes.
// Buffers are allocated at exactly the size the call is told, so a byte
// touched past the end is an AddressSanitizer report.
#include "fuzz/byte_reader.h"
#include "module/entry_points.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr size_t kMaxBuffer = 1024;
constexpr int kMaxCalls = 64;

// A handle that a listing gave, most of the time; otherwise any integer.
long PickHandle(fuzz::ByteReader& in) {
    uint8_t pick = in.Take<uint8_t>();
    if (pick < 200) {
        DeviceListing row = ModulePhyEnumDevice(pick % 64);
        if (row.status == 0) return row.deviceHandle;
        return 0;
    }
    return in.Take<int64_t>();
}

// A heap buffer of exactly `size` bytes (null when empty, as a script's empty buffer may be).
std::unique_ptr<uint8_t[]> Buffer(fuzz::ByteReader& in, size_t size) {
    if (size == 0) return nullptr;
    std::unique_ptr<uint8_t[]> b(new uint8_t[size]);
    for (size_t i = 0; i < size; ++i) b[i] = in.Take<uint8_t>();
    return b;
}

void OneCall(fuzz::ByteReader& in) {
    switch (in.Below(12)) {
    case 0: {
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
        long handle = PickHandle(in);
        int port = in.Interesting(), address = in.Interesting();
        size_t size = in.Below(kMaxBuffer + 1);
        auto buffer = Buffer(in, size);
        if (in.Take<uint8_t>() & 1)
            ModulePhyReadMem(handle, port, address, buffer.get(), static_cast<int>(size));
        else
            ModulePhyWriteMem(handle, port, address, buffer.get(), static_cast<int>(size));
        break;
    }
    case 4: {
        long handle = PickHandle(in);
        int value = 0;
        ModulePhyReadReg(handle, in.Interesting(), in.Interesting(), &value);
        break;
    }
    case 5: {
        long handle = PickHandle(in);
        int port = in.Interesting(), reg = in.Interesting();
        ModulePhyWriteReg(handle, port, reg, in.Take<int32_t>());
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
        size_t tdiSize = in.Below(64), tdoSize = in.Below(64);
        int bits = in.Take<uint8_t>() < 200 ? static_cast<int>(in.Below(600)) : in.Interesting();
        auto tdi = Buffer(in, tdiSize);
        auto tdo = Buffer(in, tdoSize);
        if (data) {
            int timeoutMs = static_cast<int>(in.Below(60));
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
    fuzz::ByteReader in(data, size);
    for (int calls = 0; calls < kMaxCalls && !in.empty(); ++calls) OneCall(in);
    return 0;
}
