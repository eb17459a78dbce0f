#include "lpt/lpt_names.h"

#include <cctype>

namespace {

constexpr int kNamePrefixLength = 3;  // "LPT"
// Beyond any port number, so a long run of digits can't overflow the reading.
constexpr long kNumberCeiling = 1000000;

// atoi's reading without its undefined overflow: the digits saturate far
// above the highest port number instead.
long ReadDecimal(const char* text) {
    while (std::isspace(static_cast<unsigned char>(*text))) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    long value = 0;
    while (std::isdigit(static_cast<unsigned char>(*text))) {
        if (value < kNumberCeiling) value = value * 10 + (*text - '0');
        ++text;
    }
    return negative ? -value : value;
}

}  // namespace

int LptPortNumberFromName(const char* portName) {
    if (portName == nullptr) return 0;
    static constexpr char kPrefix[] = "LPT";
    for (int i = 0; i < kNamePrefixLength; ++i) {
        if (std::toupper(static_cast<unsigned char>(portName[i])) != kPrefix[i]) return 0;
    }
    if (portName[kNamePrefixLength] == '\0') return 0;
    const long n = ReadDecimal(portName + kNamePrefixLength);
    return n >= 1 && n <= kLptPortCount ? static_cast<int>(n) : 0;
}
