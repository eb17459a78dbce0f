// A PC parallel port's registers, as offsets from its base (the data
// register).
#pragma once

#include <cstdint>

constexpr uint16_t kLptDataOffset = 0;
constexpr uint16_t kLptStatusOffset = 1;
constexpr uint16_t kLptControlOffset = 2;
