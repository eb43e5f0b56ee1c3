// The options that tell one design-A band gain loop from another, the row
// table of every member and the member a call of AgcEngine::runKernelsA
// reaches.
//
// A member is keyed by its family (the ratio powers and the detector gain),
// its overload variant, its attack window shape and three loop flags (U
// release window, progressive release, move to target). Inside a block (one
// family and variant) the 24 members are ordered by attack window (U, V,
// none), then U release window set before clear, then progressive release
// set before clear, then move to target set before clear; member m of a
// block is labelled k(m + 1) in test names.
#pragma once

#include <array>
#include <cstdint>

namespace velorin {

class AgcEngine;

enum class FamilyA : uint8_t {
    Direct,  // linear attack ratio, no ratio in the release
    Fam0,    // squared ratios, detector gain, requirement from the levels
    Fam1,    // still to come: unity gain
    Fam2,
    Fam3,
    Fam4,
};
enum class OverloadA : uint8_t { None, Level, Peak };  // Vavazadoruvo off, level test, peak test
enum class AttackWindowA : uint8_t { U, V, None };     // windowShapeClass 1, 0, other non-zero

struct KeyA {
    FamilyA family = FamilyA::Fam0;
    OverloadA overload = OverloadA::None;
    AttackWindowA attack = AttackWindowA::V;
    bool releaseU = false;     // U-shaped release window
    bool progressive = false;  // release increments scaled by (1 - mainGain)
    bool drift = false;        // move to target while the input is gated

    constexpr bool operator==(const KeyA&) const = default;
};

// Every member takes the arguments of AgcEngine::runKernelsA unchanged.
using BandKernelA = void (*)(AgcEngine& engine, const float* levels, int32_t channel, const float* side, int32_t start,
                             int32_t last);

inline constexpr int32_t kMembersPerBlock = 24;

// The blocks of the dispatch table: the built loops first, then the ones
// that write unity gain (families still to come, and "Peak mode" values no
// family takes).
enum class BlockA : uint8_t {
    DirectPlain,
    DirectLevel,
    Fam0Plain,
    Fam0Level,
    Fam0Peak,
    Fam1,
    Fam2,
    Fam3,
    Fam4,
    NoFamily,
};
inline constexpr int32_t kBuiltBlocks = 5;
inline constexpr int32_t kBlocksA = 10;

struct BlockRowA {
    FamilyA family;
    OverloadA overload;
};
inline constexpr std::array<BlockRowA, kBuiltBlocks> kBuiltBlockRows = {{
    {FamilyA::Direct, OverloadA::None},
    {FamilyA::Direct, OverloadA::Level},
    {FamilyA::Fam0, OverloadA::None},
    {FamilyA::Fam0, OverloadA::Level},
    {FamilyA::Fam0, OverloadA::Peak},
}};

// Member m (0..23) of a block.
constexpr KeyA memberKey(BlockRowA block, int32_t m)
{
    return KeyA{block.family, block.overload, static_cast<AttackWindowA>(m / 8), (m & 4) == 0, (m & 2) == 0,
                (m & 1) == 0};
}

// The row table of every built member, block by block.
inline constexpr auto kMemberRowsA = [] {
    std::array<KeyA, kBuiltBlocks * kMembersPerBlock> rows{};
    for (int32_t b = 0; b < kBuiltBlocks; ++b)
        for (int32_t m = 0; m < kMembersPerBlock; ++m)
            rows[b * kMembersPerBlock + m] = memberKey(kBuiltBlockRows[b], m);
    return rows;
}();

// Where a call goes: the block and the member within it.
struct ChoiceA {
    BlockA block = BlockA::NoFamily;
    int32_t member = 0;

    constexpr bool operator==(const ChoiceA&) const = default;
};

// Reads the settings bytes and the engine's selection fields.
ChoiceA designAChoice(const AgcEngine& engine);
// The member table of a built block (24 entries); each family's source file
// defines the ones of its blocks.
template <BlockA B>
const BandKernelA* builtMembers();

}  // namespace velorin
