#include "board/usb/ms_os_descriptors.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "board/usb/guid_text.h"

namespace msos {
namespace {

constexpr uint8_t kBosType = 0x0F;
constexpr size_t kBosHeaderSize = 5;
constexpr uint8_t kDeviceCapabilityType = 0x10;
constexpr uint8_t kPlatformCapability = 0x05;
// Platform capability UUID {D8DD60DF-4589-4CC7-9CD2-659D9E648A9F}, as the
// descriptor carries it (first three fields little-endian).
constexpr uint8_t kMsOs20PlatformUuid[16] = {0xDF, 0x60, 0xDD, 0xD8, 0x89, 0x45, 0xC7, 0x4C,
                                             0x9C, 0xD2, 0x65, 0x9D, 0x9E, 0x64, 0x8A, 0x9F};
// bLength, type, capability type, reserved, UUID; then the first set-info
// entry: Windows version (4), set length (2), vendor code, alternate code.
constexpr size_t kPlatformUuidOffset = 4;
constexpr size_t kSetInfoOffset = 20;
constexpr size_t kSetInfoSize = 8;

constexpr uint16_t kSetHeaderType = 0x00;
constexpr uint16_t kFunctionSubsetType = 0x02;
constexpr uint16_t kRegistryPropertyType = 0x04;
constexpr size_t kSetHeaderSize = 10;
constexpr size_t kFeatureHeaderSize = 4;

constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegMultiSz = 7;

// bLength 0x12, string type, "MSFT100" in UTF-16LE, vendor code, pad.
constexpr uint8_t kStringType = 0x03;
constexpr size_t kMsOs10StringSize = 18;
constexpr char kMsOs10Signature[] = "MSFT100";

constexpr uint16_t kExtendedPropertiesVersion = 0x0100;
constexpr size_t kExtendedPropertiesHeaderSize = 10;

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// UTF-16LE to text, code units above 0x7F as '?' (a GUID or property name
// is plain ASCII, so such a unit can never be part of a match).
std::string Utf16ToAscii(const uint8_t* p, size_t bytes) {
    std::string out;
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        const uint16_t unit = Le16(p + i);
        out.push_back(unit < 0x80 ? static_cast<char>(unit) : '?');
    }
    return out;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The property's data, a REG_SZ or REG_MULTI_SZ, holds `guid` as one of its
// NUL-separated strings. GUIDs are compared as parsed fields, the one way
// the whole library compares them.
bool PropertyHoldsGuid(uint32_t dataType, const std::string& name, const uint8_t* data, size_t dataBytes,
                       const std::string& guid) {
    // Names as written by device makers, with or without the NUL they count.
    const std::string trimmed = name.substr(0, name.find('\0'));
    const bool single = dataType == kRegSz && EqualNoCase(trimmed, "DeviceInterfaceGUID");
    const bool multi = dataType == kRegMultiSz && EqualNoCase(trimmed, "DeviceInterfaceGUIDs");
    usb::GuidFields wanted;
    if ((!single && !multi) || !usb::ParseGuidText(guid.c_str(), &wanted)) return false;
    const std::string text = Utf16ToAscii(data, dataBytes);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\0', start);
        if (end == std::string::npos) end = text.size();
        usb::GuidFields declared;
        if (usb::ParseGuidText(text.substr(start, end - start).c_str(), &declared) && usb::SameGuid(declared, wanted))
            return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

std::optional<MsOs20SetInfo> FindMsOs20Capability(const uint8_t* bos, size_t size) {
    if (bos == nullptr || size < kBosHeaderSize || bos[1] != kBosType || bos[0] < kBosHeaderSize) return std::nullopt;
    const size_t end = std::min<size_t>(size, Le16(bos + 2));
    size_t at = bos[0];
    while (at + 3 <= end) {
        const uint8_t* cap = bos + at;
        const size_t length = cap[0];
        if (length < 3 || at + length > end) return std::nullopt;
        if (cap[1] == kDeviceCapabilityType && cap[2] == kPlatformCapability &&
            length >= kSetInfoOffset + kSetInfoSize &&
            std::memcmp(cap + kPlatformUuidOffset, kMsOs20PlatformUuid, sizeof kMsOs20PlatformUuid) == 0) {
            const uint8_t* info = cap + kSetInfoOffset;
            return MsOs20SetInfo{info[6], Le16(info + 4)};
        }
        at += length;
    }
    return std::nullopt;
}

std::optional<GuidMatch> FindGuidInMsOs20Set(const uint8_t* set, size_t size, const std::string& guid) {
    if (set == nullptr || size < kSetHeaderSize || Le16(set) < kSetHeaderSize || Le16(set + 2) != kSetHeaderType)
        return std::nullopt;
    const size_t end = std::min<size_t>(size, Le16(set + 8));
    size_t at = Le16(set);
    size_t functionEnd = 0;
    uint8_t interfaceNumber = 0;
    while (at + kFeatureHeaderSize <= end) {
        const uint8_t* d = set + at;
        const size_t length = Le16(d);
        if (length < kFeatureHeaderSize || at + length > end) return std::nullopt;
        if (at >= functionEnd) interfaceNumber = 0;
        const uint16_t type = Le16(d + 2);
        if (type == kFunctionSubsetType && length >= 8) {
            interfaceNumber = d[4];
            functionEnd = at + Le16(d + 6);
        } else if (type == kRegistryPropertyType && length >= 8) {
            const uint16_t dataType = Le16(d + 4);
            const size_t nameBytes = Le16(d + 6);
            if (8 + nameBytes + 2 <= length) {
                const size_t dataBytes = Le16(d + 8 + nameBytes);
                if (8 + nameBytes + 2 + dataBytes <= length &&
                    PropertyHoldsGuid(dataType, Utf16ToAscii(d + 8, nameBytes), d + 10 + nameBytes, dataBytes, guid))
                    return GuidMatch{interfaceNumber};
            }
        }
        at += length;
    }
    return std::nullopt;
}

std::optional<uint8_t> ParseMsOs10String(const uint8_t* desc, size_t size) {
    if (desc == nullptr || size < kMsOs10StringSize || desc[0] < kMsOs10StringSize || desc[1] != kStringType)
        return std::nullopt;
    if (Utf16ToAscii(desc + 2, 14) != kMsOs10Signature) return std::nullopt;
    return desc[16];
}

bool FindGuidInMsOs10Properties(const uint8_t* desc, size_t size, const std::string& guid) {
    if (desc == nullptr || size < kExtendedPropertiesHeaderSize) return false;
    if (Le16(desc + 4) != kExtendedPropertiesVersion || Le16(desc + 6) != kMsOs10ExtendedPropertiesIndex) return false;
    const size_t end = std::min<size_t>(size, Le32(desc));
    const unsigned count = Le16(desc + 8);
    size_t at = kExtendedPropertiesHeaderSize;
    for (unsigned i = 0; i < count; ++i) {
        // dwSize, dwPropertyDataType, wPropertyNameLength: 10 bytes before the name.
        if (at + 10 > end) return false;
        const uint8_t* p = desc + at;
        const size_t sectionSize = Le32(p);
        if (sectionSize < 10 || sectionSize > end - at) return false;
        const uint32_t dataType = Le32(p + 4);
        const size_t nameBytes = Le16(p + 8);
        if (10 + nameBytes + 4 <= sectionSize) {
            const size_t dataBytes = Le32(p + 10 + nameBytes);
            if (dataBytes <= sectionSize - (14 + nameBytes) &&
                PropertyHoldsGuid(dataType, Utf16ToAscii(p + 10, nameBytes), p + 14 + nameBytes, dataBytes, guid))
                return true;
        }
        at += sectionSize;
    }
    return false;
}

}  // namespace msos
