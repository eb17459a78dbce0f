#include "platform/usb_guid.h"

#include <cstring>

namespace usb {
namespace {

constexpr size_t kGuidTextLength = 38;  // {8-4-4-4-12}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// `count` hex digits from `text`; false on anything else.
bool ParseHex(const char* text, int count, uint32_t* value) {
    *value = 0;
    for (int i = 0; i < count; ++i) {
        const int d = HexDigit(text[i]);
        if (d < 0) return false;
        *value = (*value << 4) | static_cast<uint32_t>(d);
    }
    return true;
}

}  // namespace

bool ParseGuidText(const char* text, GuidFields* fields) {
    if (text == nullptr || std::strlen(text) != kGuidTextLength || text[0] != '{' || text[37] != '}') return false;
    if (text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-') return false;
    uint32_t data1 = 0, data2 = 0, data3 = 0, byte = 0;
    if (!ParseHex(text + 1, 8, &data1) || !ParseHex(text + 10, 4, &data2) || !ParseHex(text + 15, 4, &data3))
        return false;
    GuidFields g{};
    g.data1 = data1;
    g.data2 = static_cast<uint16_t>(data2);
    g.data3 = static_cast<uint16_t>(data3);
    static const int kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!ParseHex(text + kByteAt[i], 2, &byte)) return false;
        g.data4[i] = static_cast<uint8_t>(byte);
    }
    *fields = g;
    return true;
}

bool SameGuid(const GuidFields& a, const GuidFields& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

}  // namespace usb
