// Microsoft OS descriptors: how a WinUSB device names its device interface
// GUID without a driver package. Pure functions over descriptor bytes as read
// from the device; every length field is checked against the bytes given, so
// a malformed or truncated descriptor yields "not found", never a read past
// the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace msos {

// MS OS 2.0: the platform capability in the BOS descriptor tells the vendor
// request code and the length of the descriptor set.
struct MsOs20SetInfo {
    uint8_t vendorCode;
    uint16_t totalLength;
};

// wIndex of the vendor request that reads the MS OS 2.0 descriptor set.
constexpr uint16_t kMsOs20DescriptorIndex = 0x0007;
// wIndex of the MS OS 1.0 extended properties feature request.
constexpr uint16_t kMsOs10ExtendedPropertiesIndex = 0x0005;
// String descriptor index of the MS OS 1.0 string descriptor.
constexpr uint8_t kMsOs10StringIndex = 0xEE;

// The MS OS 2.0 platform capability of a whole BOS descriptor (its first
// wTotalLength bytes), or nothing when it has none.
std::optional<MsOs20SetInfo> FindMsOs20Capability(const uint8_t* bos, size_t size);

// Where a descriptor set or extended properties block declares `guid`.
struct GuidMatch {
    uint8_t interfaceNumber;  // the function's first interface; 0 outside a function subset
};

// Looks through an MS OS 2.0 descriptor set for a registry property
// "DeviceInterfaceGUID" (REG_SZ) or "DeviceInterfaceGUIDs" (REG_MULTI_SZ)
// holding `guid` (compared without regard to case).
std::optional<GuidMatch> FindGuidInMsOs20Set(const uint8_t* set, size_t size, const std::string& guid);

// The vendor code of an MS OS 1.0 string descriptor ("MSFT100"), or nothing.
std::optional<uint8_t> ParseMsOs10String(const uint8_t* desc, size_t size);

// True when an MS OS 1.0 extended properties descriptor holds a
// "DeviceInterfaceGUID(s)" property with `guid`.
bool FindGuidInMsOs10Properties(const uint8_t* desc, size_t size, const std::string& guid);

}  // namespace msos
