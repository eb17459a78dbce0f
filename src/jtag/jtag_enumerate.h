// Adapter set-up and chip identification.
#pragma once

#include <cstdint>

// The IEEE 1149.1 manufacturer identity fields (IDCODE bits 11..1) of the two
// chip families that carry the bridge; compared with IDCODE & 0xFFE, so bit 0
// (always 1 in an IDCODE) is clear in both.
constexpr uint32_t kIdcodeManufacturerMask = 0xFFE;
constexpr uint32_t JtagVendorFieldA = 0x3A6;
constexpr uint32_t JtagVendorFieldB = 0x5C8;

// The adapter settings the chips are driven with.
constexpr const char* kJtagAdapterName = "USB0";
constexpr int kJtagTapVoltageA = 25;
constexpr int kJtagTapVoltageB = 13;
constexpr int kJtagScanFrequency = 20000;
