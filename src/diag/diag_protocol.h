// The diagnostic driver's I/O control protocol: request codes, block sizes and
// the byte layout of every block. Blocks are sequences of little-endian 32-bit
// words and are built and read byte by byte, never by casting a struct, so the
// layout holds whatever the host's byte order and struct padding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace diag {

// Windows CTL_CODE: device type in bits 31..16, required access in 15..14,
// function number in 13..2, transfer method in 1..0.
constexpr uint32_t CtlCode(uint32_t deviceType, uint32_t function, uint32_t method, uint32_t access) {
    return (deviceType << 16) | (access << 14) | (function << 2) | method;
}

// The driver is no standard device class.
constexpr uint32_t kFileDeviceUnknown = 0x22;
// Buffered transfer: the system copies both blocks, so the client's buffers
// need no alignment or locking.
constexpr uint32_t kMethodBuffered = 0;
constexpr uint32_t kFileAnyAccess = 0;
// Function numbers below 0x800 are reserved for the system.
constexpr uint32_t kFirstFunction = 0x800;
constexpr uint32_t kFunctionStep = 0x10;

constexpr uint32_t DiagCode(uint32_t ordinal) {
    return CtlCode(kFileDeviceUnknown, kFirstFunction + ordinal * kFunctionStep, kMethodBuffered, kFileAnyAccess);
}

constexpr uint32_t DIAG_IOCTL_PHY_READ = DiagCode(0);
constexpr uint32_t DIAG_IOCTL_PHY_WRITE = DiagCode(1);
constexpr uint32_t DIAG_IOCTL_PORT_INFO = DiagCode(2);
constexpr uint32_t DIAG_IOCTL_MEM_READ = DiagCode(3);
constexpr uint32_t DIAG_IOCTL_MEM_WRITE = DiagCode(4);
constexpr uint32_t DIAG_IOCTL_MAC_READ = DiagCode(5);
constexpr uint32_t DIAG_IOCTL_MAC_WRITE = DiagCode(6);

constexpr size_t kWordBytes = 4;

// Input and reply sizes in bytes, as the driver checks them.
constexpr size_t kPhyReadInBytes = 3 * kWordBytes;   // portId, port, register
constexpr size_t kPhyReadOutBytes = kWordBytes;      // the value in bits 15..0
constexpr size_t kPhyWriteInBytes = 4 * kWordBytes;  // portId, port, register, value
constexpr size_t kPortInfoInBytes = kWordBytes;      // port index
constexpr size_t kPortInfoOutBytes = 4 * kWordBytes;  // DiagPortInfo
constexpr size_t kMemReadInBytes = 4 * kWordBytes;   // portId, port, address, length
constexpr size_t kMacReadInBytes = 3 * kWordBytes;   // portId, 0, offset
constexpr size_t kMacReadOutBytes = kWordBytes;
constexpr size_t kMacWriteInBytes = 4 * kWordBytes;  // portId, 0, offset, value

// One memory-write request carries at most this many data bytes after its
// 16-byte header; the whole block is always sent.
constexpr size_t kMemWriteChunkBytes = 128;
constexpr size_t kMemWriteHeaderBytes = 4 * kWordBytes;
constexpr size_t kMemWriteRequestBytes = kMemWriteHeaderBytes + kMemWriteChunkBytes;  // 144

// The port query asks indexes 0 to 63 of one device object.
constexpr uint32_t kPortQueryLimit = 64;
// `present` holds exactly this value when a port exists at the queried index.
constexpr uint32_t kPortPresent = 1;

inline void PutWord(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
}

inline uint32_t GetWord(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 | static_cast<uint32_t>(at[2]) << 16 |
           static_cast<uint32_t>(at[3]) << 24;
}

// An input block of N words.
template <size_t N>
std::array<uint8_t, N * kWordBytes> Words(const std::array<uint32_t, N>& words) {
    std::array<uint8_t, N * kWordBytes> block{};
    for (size_t i = 0; i < N; ++i) PutWord(block.data() + i * kWordBytes, words[i]);
    return block;
}

// The reply of DIAG_IOCTL_PORT_INFO.
struct DiagPortInfo {
    uint32_t portId;            // sent back as the first word of every request for the port
    uint32_t portCount;         // the device's number of PHY ports
    uint32_t interfaceAddress;  // the device's interface address
    uint32_t present;           // kPortPresent: a port exists at the index
};

inline DiagPortInfo ParsePortInfo(const std::array<uint8_t, kPortInfoOutBytes>& reply) {
    return {GetWord(reply.data()), GetWord(reply.data() + 4), GetWord(reply.data() + 8),
            GetWord(reply.data() + 12)};
}

using DiagMemWriteRequest = std::array<uint8_t, kMemWriteRequestBytes>;

// One chunk of a memory write: `length` (at most 128) bytes from `data`; the
// bytes past length are zero.
inline DiagMemWriteRequest BuildMemWriteRequest(uint32_t portId, uint32_t port, uint32_t address, uint32_t length,
                                                const uint8_t* data) {
    DiagMemWriteRequest block{};
    PutWord(block.data(), portId);
    PutWord(block.data() + 4, port);
    PutWord(block.data() + 8, address);
    PutWord(block.data() + 12, length);
    for (uint32_t i = 0; i < length && i < kMemWriteChunkBytes; ++i) block[kMemWriteHeaderBytes + i] = data[i];
    return block;
}

}  // namespace diag
