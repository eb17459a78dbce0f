// The text form of a device-interface GUID, "{8-4-4-4-12}" in hex digits of
// either case, as the host registers it and as a device declares it.
#pragma once

#include <cstdint>

namespace usb {

struct GuidFields {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];  // two bytes before the last dash, six after it
};

// True, with the fields, when `text` is exactly a GUID in that form; false
// (fields untouched) for null or anything else.
bool ParseGuidText(const char* text, GuidFields* fields);

// True when both name the same GUID.
bool SameGuid(const GuidFields& a, const GuidFields& b);

}  // namespace usb
