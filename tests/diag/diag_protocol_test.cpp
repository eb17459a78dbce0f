// The request codes and the byte layout of the port reply, checked against
// the values the driver defines.
#include "diag/diag_protocol.h"

#include <gtest/gtest.h>

namespace {

TEST(DiagProtocol, RequestCodesAreTheDriversOwn) {
    struct Case {
        uint32_t code, expected;
    };
    constexpr Case kCases[] = {
        {diag::DIAG_IOCTL_PHY_READ, 0x222000},  {diag::DIAG_IOCTL_PHY_WRITE, 0x222040},
        {diag::DIAG_IOCTL_PORT_INFO, 0x222080}, {diag::DIAG_IOCTL_MEM_READ, 0x2220C0},
        {diag::DIAG_IOCTL_MEM_WRITE, 0x222100}, {diag::DIAG_IOCTL_MAC_READ, 0x222140},
        {diag::DIAG_IOCTL_MAC_WRITE, 0x222180},
    };
    for (const Case& c : kCases) EXPECT_EQ(c.code, c.expected) << std::hex << c.expected;
}

TEST(DiagProtocol, PortInfoFieldsAreLittleEndianWordsInOrder) {
    const std::array<uint8_t, 16> reply = {0x01, 0x02, 0x03, 0x04, 0x11, 0x12, 0x13, 0x14,
                                           0x21, 0x22, 0x23, 0x24, 0x01, 0x00, 0x00, 0x00};
    const diag::DiagPortInfo info = diag::ParsePortInfo(reply);
    EXPECT_EQ(info.portId, 0x04030201u);
    EXPECT_EQ(info.portCount, 0x14131211u);
    EXPECT_EQ(info.interfaceAddress, 0x24232221u);
    EXPECT_EQ(info.present, 1u);
}

}  // namespace
