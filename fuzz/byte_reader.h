// Turns a fuzzer's bytes into values. Past the end every read gives zero, so
// any input, however short, decodes to a definite sequence of calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzz {

class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool empty() const { return offset_ >= size_; }

    template <class T>
    T Take() {
        T value{};
        size_t n = sizeof(T) < size_ - offset_ ? sizeof(T) : size_ - offset_;
        if (offset_ < size_) {
            std::memcpy(&value, data_ + offset_, n);
            offset_ += n;
        }
        return value;
    }

    // A value from 0 to limit - 1 (limit > 0).
    uint32_t Below(uint32_t limit) { return Take<uint16_t>() % limit; }

    std::vector<uint8_t> Bytes(size_t count) {
        std::vector<uint8_t> out(count);
        for (auto& b : out) b = Take<uint8_t>();
        return out;
    }

    // Integers that matter to the code under test, more often than chance
    // would give them: small values, the edges of each field, the broadcast bit.
    int32_t Interesting() {
        static constexpr int32_t kEdges[] = {0, 1, 2, 3, 7, 8, 15, 16, 22, 29, 31, 32, 63, 64, 127, 128, 255, 256,
                                             0x7FFF, 0x8000, 0xFFFF, 0x10000, 0x40000000, 0x40000003, 0x7FFFFFFF,
                                             -1, -2, -32, static_cast<int32_t>(0x80000000)};
        uint8_t pick = Take<uint8_t>();
        if (pick < 128) return kEdges[pick % (sizeof kEdges / sizeof kEdges[0])];
        if (pick < 192) return pick & 31;
        return Take<int32_t>();
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
};

}  // namespace fuzz
