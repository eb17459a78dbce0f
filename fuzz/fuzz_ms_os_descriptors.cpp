// The Microsoft OS descriptor parser under any bytes: each of its four
// parsers reads the input from a heap copy of exactly its size, so a byte
// read past the end is an AddressSanitizer report. Whatever a parser reports
// must be there in the input: a vendor code and set length right after the
// platform UUID, a GUID match only where the input spells the property name
// and the GUID. And no parser may look past the length its descriptor
// declares: the bytes after it change nothing.
#include "platform/ms_os_descriptors.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr char kGuid[] = "{A0C18B8B-194E-4DDB-B688-DF8BB90414F0}";
constexpr uint8_t kPlatformUuid[16] = {0xDF, 0x60, 0xDD, 0xD8, 0x89, 0x45, 0xC7, 0x4C,
                                       0x9C, 0xD2, 0x65, 0x9D, 0x9E, 0x64, 0x8A, 0x9F};

void Check(bool ok) {
    if (!ok) std::abort();
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// The input's first `size` bytes in a block of exactly that size.
std::unique_ptr<uint8_t[]> Copy(const uint8_t* data, size_t size) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size]);
    if (size) std::memcpy(copy.get(), data, size);
    return copy;
}

// `text` as UTF-16LE somewhere in the input, ASCII case ignored.
bool Spelled(const uint8_t* data, size_t size, const std::string& text) {
    const size_t bytes = text.size() * 2;
    for (size_t at = 0; at + bytes <= size; ++at) {
        bool same = true;
        for (size_t i = 0; same && i < text.size(); ++i) {
            const uint16_t unit = Le16(data + at + 2 * i);
            same = unit < 0x80 && std::toupper(unit) == std::toupper(static_cast<unsigned char>(text[i]));
        }
        if (same) return true;
    }
    return false;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void Capability(const uint8_t* data, size_t size) {
    auto whole = Copy(data, size);
    const auto found = msos::FindMsOs20Capability(whole.get(), size);
    if (found) {
        // Some copy of the UUID is followed, within the input, by a set-info
        // entry holding exactly what was reported.
        bool there = false;
        for (size_t at = 0; !there && at + 16 + 8 <= size; ++at) {
            if (std::memcmp(data + at, kPlatformUuid, 16) != 0) continue;
            const uint8_t* info = data + at + 16;
            there = info[6] == found->vendorCode && Le16(info + 4) == found->totalLength;
        }
        Check(there);
    }
    if (size >= 4 && Le16(data + 2) < size) {
        const size_t declared = Le16(data + 2);
        auto cut = Copy(data, declared);
        const auto again = msos::FindMsOs20Capability(cut.get(), declared);
        Check(found.has_value() == again.has_value());
        if (found) Check(found->vendorCode == again->vendorCode && found->totalLength == again->totalLength);
    }
}

void Set(const uint8_t* data, size_t size) {
    auto whole = Copy(data, size);
    const auto found = msos::FindGuidInMsOs20Set(whole.get(), size, kGuid);
    if (found) {
        Check(Spelled(data, size, kGuid));
        Check(Spelled(data, size, "DeviceInterfaceGUID"));
        Check(found->interfaceNumber == 0 || std::memchr(data, found->interfaceNumber, size) != nullptr);
    }
    // Case is not looked at.
    const auto lower = msos::FindGuidInMsOs20Set(whole.get(), size, Lower(kGuid));
    Check(found.has_value() == lower.has_value());
    if (size >= 10 && Le16(data + 8) < size) {
        const size_t declared = Le16(data + 8);
        auto cut = Copy(data, declared);
        const auto again = msos::FindGuidInMsOs20Set(cut.get(), declared, kGuid);
        Check(found.has_value() == again.has_value());
        if (found) Check(found->interfaceNumber == again->interfaceNumber);
    }
}

void String(const uint8_t* data, size_t size) {
    auto whole = Copy(data, size);
    const auto code = msos::ParseMsOs10String(whole.get(), size);
    if (code) Check(size >= 18 && data[16] == *code && Spelled(data, size, "MSFT100"));
}

void Properties(const uint8_t* data, size_t size) {
    auto whole = Copy(data, size);
    const bool found = msos::FindGuidInMsOs10Properties(whole.get(), size, kGuid);
    if (found) Check(Spelled(data, size, kGuid) && Spelled(data, size, "DeviceInterfaceGUID"));
    Check(found == msos::FindGuidInMsOs10Properties(whole.get(), size, Lower(kGuid)));
    if (size >= 4 && Le32(data) < size) {
        const size_t declared = Le32(data);
        auto cut = Copy(data, declared);
        Check(found == msos::FindGuidInMsOs10Properties(cut.get(), declared, kGuid));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Every parser sees every input: a seed made for one is noise for the others.
    Capability(data, size);
    Set(data, size);
    String(data, size);
    Properties(data, size);
    // Null is "not found" too.
    Check(!msos::FindMsOs20Capability(nullptr, size) && !msos::FindGuidInMsOs20Set(nullptr, size, kGuid) &&
          !msos::ParseMsOs10String(nullptr, size) && !msos::FindGuidInMsOs10Properties(nullptr, size, kGuid));
    return 0;
}
