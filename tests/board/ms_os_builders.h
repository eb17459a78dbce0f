// Microsoft OS descriptors built byte by byte, as a device would answer:
// for the parser's tests and for the libusb back end's fake devices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace msos_test {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, size_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, size_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void Set16(Bytes& b, size_t at, size_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// UTF-16LE of each string with its NUL, then one more NUL when `multi`.
inline Bytes Utf16(const std::vector<std::string>& strings, bool multi) {
    Bytes out;
    for (const auto& s : strings) {
        for (char c : s) Put16(out, static_cast<unsigned char>(c));
        Put16(out, 0);
    }
    if (multi) Put16(out, 0);
    return out;
}

inline const uint8_t kPlatformUuid[16] = {0xDF, 0x60, 0xDD, 0xD8, 0x89, 0x45, 0xC7, 0x4C,
                                   0x9C, 0xD2, 0x65, 0x9D, 0x9E, 0x64, 0x8A, 0x9F};

// A BOS with a USB 2.0 extension and an MS OS 2.0 platform capability.
inline Bytes Bos(uint8_t vendorCode, uint16_t setLength, bool rightUuid = true) {
    Bytes b = {5, 0x0F, 0, 0, 2};
    const Bytes usb2 = {7, 0x10, 0x02, 0x02, 0, 0, 0};
    b.insert(b.end(), usb2.begin(), usb2.end());
    Bytes cap = {28, 0x10, 0x05, 0x00};
    cap.insert(cap.end(), kPlatformUuid, kPlatformUuid + 16);
    if (!rightUuid) cap[4] ^= 1;
    Put32(cap, 0x06030000);
    Put16(cap, setLength);
    cap.push_back(vendorCode);
    cap.push_back(0);
    b.insert(b.end(), cap.begin(), cap.end());
    Set16(b, 2, b.size());
    return b;
}

inline Bytes Property(uint16_t dataType, const std::string& name, const Bytes& data) {
    const Bytes nameBytes = Utf16({name}, false);
    Bytes p;
    Put16(p, 10 + nameBytes.size() + data.size());
    Put16(p, 0x04);
    Put16(p, dataType);
    Put16(p, nameBytes.size());
    p.insert(p.end(), nameBytes.begin(), nameBytes.end());
    Put16(p, data.size());
    p.insert(p.end(), data.begin(), data.end());
    return p;
}

// A descriptor set; with `function` >= 0 the property sits in a
// configuration subset and a function subset for that interface.
inline Bytes Set20(const Bytes& property, int function) {
    Bytes s;
    Put16(s, 10);
    Put16(s, 0x00);
    Put32(s, 0x06030000);
    Put16(s, 0);
    if (function >= 0) {
        Put16(s, 8);
        Put16(s, 0x01);
        s.push_back(0);
        s.push_back(0);
        Put16(s, 8 + 8 + 20 + property.size());
        Put16(s, 8);
        Put16(s, 0x02);
        s.push_back(static_cast<uint8_t>(function));
        s.push_back(0);
        Put16(s, 8 + 20 + property.size());
        // A compatible ID "WINUSB", which the parser steps over.
        Put16(s, 20);
        Put16(s, 0x03);
        const char id[16] = "WINUSB";
        s.insert(s.end(), id, id + 16);
    }
    s.insert(s.end(), property.begin(), property.end());
    Set16(s, 8, s.size());
    return s;
}

}  // namespace msos_test
