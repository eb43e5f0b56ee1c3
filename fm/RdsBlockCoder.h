// The RDS block code: every block is 16 data bits followed by a 10-bit
// checkword, the remainder of the data times x^10 divided by
// g(x) = x^10 + x^8 + x^7 + x^5 + x^4 + x^3 + 1, added (exclusive or) to the
// offset word of the block's place in the group. A group is four blocks,
// 104 bits, sent most significant bit first.
#pragma once

#include <cstdint>

namespace velorin {

constexpr int32_t kRdsBlockBits = 26;
constexpr int32_t kRdsGroupBits = 4 * kRdsBlockBits;

// The offset words: A, B, C, C' (block 3 of version B groups) and D.
enum class RdsOffset : uint8_t { A, B, C, CPrime, D };

uint16_t rdsOffsetWord(RdsOffset offset);

// The checkword of 16 data bits without an offset.
uint16_t rdsCheckword(uint16_t data);

// The 26-bit block: data << 10 | (checkword ^ offset).
uint32_t rdsBlock(uint16_t data, RdsOffset offset);

// One group's four data words. Version B groups (and C groups of the RDS2
// streams, which keep the A, B, C, D offsets) are told apart by kind.
struct RdsGroup {
    enum class Kind : uint8_t { A, B, C };
    uint16_t blocks[4] = {0, 0, 0, 0};
    Kind kind = Kind::A;
};

// The four coded blocks of a group: offsets A, B, C (C' for version B), D.
void rdsCodeGroup(const RdsGroup& group, uint32_t coded[4]);

}  // namespace velorin
