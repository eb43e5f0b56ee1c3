#include "fm/RdsBlockCoder.h"

namespace velorin {

namespace {

// g(x) without its x^10 term.
constexpr uint32_t kGenerator = 0x1B9;  // x^8 + x^7 + x^5 + x^4 + x^3 + 1

constexpr uint16_t kOffsets[5] = {0x0FC, 0x198, 0x168, 0x350, 0x1B4};

}  // namespace

uint16_t rdsOffsetWord(RdsOffset offset)
{
    return kOffsets[static_cast<int>(offset)];
}

uint16_t rdsCheckword(uint16_t data)
{
    // Shift register of the division by g: each data bit enters at x^10.
    uint32_t reg = 0;
    for (int bit = 15; bit >= 0; --bit) {
        const uint32_t feedback = ((data >> bit) & 1) ^ ((reg >> 9) & 1);
        reg = (reg << 1) & 0x3FF;
        if (feedback) reg ^= kGenerator;
    }
    return static_cast<uint16_t>(reg);
}

uint32_t rdsBlock(uint16_t data, RdsOffset offset)
{
    return (static_cast<uint32_t>(data) << 10) | (rdsCheckword(data) ^ rdsOffsetWord(offset));
}

void rdsCodeGroup(const RdsGroup& group, uint32_t coded[4])
{
    coded[0] = rdsBlock(group.blocks[0], RdsOffset::A);
    coded[1] = rdsBlock(group.blocks[1], RdsOffset::B);
    coded[2] = rdsBlock(group.blocks[2], group.kind == RdsGroup::Kind::B ? RdsOffset::CPrime : RdsOffset::C);
    coded[3] = rdsBlock(group.blocks[3], RdsOffset::D);
}

}  // namespace velorin
