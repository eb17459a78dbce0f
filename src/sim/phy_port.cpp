#include "sim/phy_port.h"

namespace {

// Register 0 (control).
constexpr uint16_t kCtlAutoNegEnable = 0x1000;
constexpr uint16_t kCtlRestartAutoNeg = 0x0200;
constexpr uint16_t kCtlFullDuplex = 0x0100;
// Forced speed: bit 13 is the low bit, bit 6 the high bit of the speed code.
constexpr uint16_t kCtlSpeedMask = 0x2040;
constexpr uint16_t kCtlSpeed1000 = 0x0040;
constexpr uint16_t kCtlSpeed100 = 0x2000;
// Register 1 (status).
constexpr uint16_t kStatAutoNegComplete = 0x0020;

// One speed class: the ability bits each side offers in it, and the full- and
// half-duplex bit of each side.
struct SpeedClass {
    int ourReg, partnerReg;
    uint16_t ourAny, partnerAny;
    uint16_t ourFull, partnerFull;
    uint16_t ourHalf, partnerHalf;
    LinkSpeed speed;
};

// Tried in this order: the first class both sides offer at all wins, and the
// duplex is then chosen within it only (no fall back to a slower class).
constexpr SpeedClass kSpeedClasses[] = {
    {9, 10, 0x0300, 0x0C00, 0x0200, 0x0800, 0x0100, 0x0400, Speed1000},
    {4, 5, 0x0180, 0x0180, 0x0100, 0x0100, 0x0080, 0x0080, Speed100},
    {4, 5, 0x0060, 0x0060, 0x0040, 0x0040, 0x0020, 0x0020, Speed10},
};

}  // namespace

void PhyPort::ResolveLink(LinkSpeed& speed, LinkDuplex& duplex) {
    speed = SpeedNone;
    duplex = DuplexNone;
    const uint16_t control = regs[0];

    if ((control & kCtlAutoNegEnable) == 0) {
        const uint16_t code = control & kCtlSpeedMask;
        speed = code == kCtlSpeed1000 ? Speed1000 : code == kCtlSpeed100 ? Speed100 : Speed10;
        duplex = (control & kCtlFullDuplex) != 0 ? DuplexFull : DuplexHalf;
        return;
    }
    if ((control & kCtlRestartAutoNeg) == 0) return;

    for (const SpeedClass& c : kSpeedClasses) {
        const uint16_t ours = regs[c.ourReg];
        const uint16_t theirs = regs[c.partnerReg];
        if ((ours & c.ourAny) == 0 || (theirs & c.partnerAny) == 0) continue;
        speed = c.speed;
        if ((ours & c.ourFull) != 0 && (theirs & c.partnerFull) != 0) {
            duplex = DuplexFull;
        } else if ((ours & c.ourHalf) != 0 && (theirs & c.partnerHalf) != 0) {
            duplex = DuplexHalf;
        }
        break;
    }
    regs[0] = control & static_cast<uint16_t>(~kCtlRestartAutoNeg);
    regs[1] |= kStatAutoNegComplete;
}
