// Microsoft OS descriptors as a device sends them, for emulated devices that
// declare a device interface GUID the way a WinUSB device does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace emu::usb {

inline std::vector<uint8_t> Utf16(const std::string& text) {
    std::vector<uint8_t> out;
    for (char c : text) out.insert(out.end(), {static_cast<uint8_t>(c), 0});
    return out;
}

inline void Put16(std::vector<uint8_t>& v, size_t at, size_t value) {
    v[at] = static_cast<uint8_t>(value);
    v[at + 1] = static_cast<uint8_t>(value >> 8);
}
inline void Put32(std::vector<uint8_t>& v, size_t at, size_t value) {
    Put16(v, at, value & 0xFFFF);
    Put16(v, at + 2, value >> 16);
}

// An MS OS 2.0 descriptor set: a function subset for `itf` holding the
// DeviceInterfaceGUIDs property.
inline std::vector<uint8_t> MsOs20Set(const std::string& guid, uint8_t itf) {
    const std::vector<uint8_t> name = Utf16(std::string("DeviceInterfaceGUIDs") + '\0');
    const std::vector<uint8_t> data = Utf16(guid + '\0' + '\0');
    std::vector<uint8_t> prop(10);
    Put16(prop, 2, 0x04);
    Put16(prop, 4, 7);  // REG_MULTI_SZ
    Put16(prop, 6, name.size());
    prop.insert(prop.begin() + 8, name.begin(), name.end());
    Put16(prop, 8 + name.size(), data.size());
    prop.insert(prop.end(), data.begin(), data.end());
    Put16(prop, 0, prop.size());
    std::vector<uint8_t> subset = {8, 0, 2, 0, itf, 0, 0, 0};
    Put16(subset, 6, subset.size() + prop.size());
    std::vector<uint8_t> set = {10, 0, 0, 0, 0, 0, 3, 6, 0, 0};
    set.insert(set.end(), subset.begin(), subset.end());
    set.insert(set.end(), prop.begin(), prop.end());
    Put16(set, 8, set.size());
    return set;
}

// A BOS descriptor with the MS OS 2.0 platform capability.
inline std::vector<uint8_t> MsOs20Bos(uint16_t setLength, uint8_t vendorCode) {
    std::vector<uint8_t> bos = {5, 0x0F, 33, 0, 1, 28, 0x10, 0x05, 0, 0xDF, 0x60, 0xDD, 0xD8, 0x89, 0x45, 0xC7,
                                0x4C, 0x9C, 0xD2, 0x65, 0x9D, 0x9E, 0x64, 0x8A, 0x9F, 0, 0, 3, 6, 0, 0, vendorCode, 0};
    Put16(bos, 29, setLength);
    return bos;
}

inline std::vector<uint8_t> MsOs10String(uint8_t vendorCode) {
    std::vector<uint8_t> s = {0x12, 0x03};
    const auto sig = Utf16("MSFT100");
    s.insert(s.end(), sig.begin(), sig.end());
    s.insert(s.end(), {vendorCode, 0});
    return s;
}

// An MS OS 1.0 extended properties descriptor with DeviceInterfaceGUID.
inline std::vector<uint8_t> MsOs10Properties(const std::string& guid) {
    const std::vector<uint8_t> name = Utf16(std::string("DeviceInterfaceGUID") + '\0');
    const std::vector<uint8_t> data = Utf16(guid + '\0');
    std::vector<uint8_t> section(10);
    Put32(section, 4, 1);  // REG_SZ
    Put16(section, 8, name.size());
    section.insert(section.end(), name.begin(), name.end());
    section.resize(section.size() + 4);
    Put32(section, section.size() - 4, data.size());
    section.insert(section.end(), data.begin(), data.end());
    Put32(section, 0, section.size());
    std::vector<uint8_t> d = {0, 0, 0, 0, 0, 1, 5, 0, 1, 0};
    d.insert(d.end(), section.begin(), section.end());
    Put32(d, 0, d.size());
    return d;
}

}  // namespace emu::usb
