#include "lpt/port_allow_list.h"

#include "lpt/port_registers.h"

#include <algorithm>
#include <array>

namespace {

// Sixteen ports with four registers each is the most discovery can record.
std::array<uint16_t, 64> allowed{};
unsigned allowedCount = 0;

}  // namespace

void AllowParallelPort(uint32_t ioBase, uint32_t ecr) {
    const uint32_t registers[] = {ioBase + kLptDataOffset, ioBase + kLptStatusOffset, ioBase + kLptControlOffset,
                                  ecr};
    for (uint32_t reg : registers) {
        if (reg == 0 || reg > 0xFFFF || IsParallelPortRegister(static_cast<uint16_t>(reg))) continue;
        if (allowedCount < allowed.size()) allowed[allowedCount++] = static_cast<uint16_t>(reg);
    }
}

bool IsParallelPortRegister(uint16_t address) {
    for (unsigned i = 0; i < allowedCount; ++i) {
        if (allowed[i] == address) return true;
    }
    return false;
}

unsigned AllowedParallelPortRegisters(uint16_t* out, unsigned max) {
    const unsigned count = allowedCount < max ? allowedCount : max;
    std::copy(allowed.begin(), allowed.begin() + count, out);
    std::sort(out, out + count);
    return count;
}
