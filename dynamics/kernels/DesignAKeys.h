// The options that tell one design-A band gain loop from another, the row
// table of every member and the member a call of AgcEngine::runKernelsA
// reaches.
//
// A member is keyed by its family (the ratio powers, the detector gain, the
// row the level bound reads and the adaptive gain ceiling), its overload
// variant, its attack window shape and three loop flags (U release window,
// progressive release, move to target). Inside a block (one family and
// variant) the 24 members are ordered by attack window (U, V, none), then U
// release window set before clear, then progressive release set before
// clear, then move to target set before clear; member m of a block is
// labelled k(m + 1) in test names. The release window and progressive
// release are run-time switches of one compiled loop: the 24 members of a
// block share six compiled loops.
#pragma once

#include <array>
#include <cstdint>

namespace velorin {

class AgcEngine;

enum class FamilyA : uint8_t {
    Direct,  // linear attack ratio, no ratio in the release
    Fam0,    // squared ratios, detector gain, level bound from the levels
    Fam1,    // Fam0 with the level bound from the second row and the ceiling
    Fam2,    // Fam1 without the ceiling
    Fam3,    // Fam4 with the level bound from the second row and the ceiling
    Fam4,    // squared ratios without a detector gain (it stays 1)
};

// What a family changes in the loop.
struct FamilyTraitsA {
    bool squared;    // squared ratios in the attack and release of the main gain
    bool detector;   // a detector gain that follows the threshold gain
    bool secondRow;  // the level bound and the fall cut read the second detector row
    bool ceiling;    // the adaptive gain ceiling caps the main gain
};

// One row per family, in the order of FamilyA.
inline constexpr std::array<FamilyTraitsA, 6> kFamilyTraits = {{
    {false, true, false, false},  // Direct
    {true, true, false, false},   // Fam0
    {true, true, true, true},     // Fam1
    {true, true, true, false},    // Fam2
    {true, false, true, true},    // Fam3
    {true, false, false, false},  // Fam4
}};

constexpr FamilyTraitsA traitsOf(FamilyA f)
{
    return kFamilyTraits[static_cast<size_t>(f)];
}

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

// The compiled loop of a member: the release window and progressive release
// are switched at run time.
constexpr KeyA compiledKey(KeyA k)
{
    k.releaseU = false;
    k.progressive = false;
    return k;
}

// Every member takes the arguments of AgcEngine::runKernelsA unchanged.
using BandKernelA = void (*)(AgcEngine& engine, const float* levels, int32_t channel, const float* side,
                             int32_t start, int32_t last);

inline constexpr int32_t kMembersPerBlock = 24;

// The blocks of the dispatch table: the built loops first, then the one
// that writes unity gain ("Peak mode" values no family takes). Fam1 to Fam3
// have no peak test: their overload test is the level test whatever the
// peak byte says.
enum class BlockA : uint8_t {
    DirectPlain,
    DirectLevel,
    Fam0Plain,
    Fam0Level,
    Fam0Peak,
    Fam1Plain,
    Fam1Level,
    Fam2Plain,
    Fam2Level,
    Fam3Plain,
    Fam3Level,
    Fam4Plain,
    Fam4Level,
    Fam4Peak,
    NoFamily,
};
inline constexpr int32_t kBuiltBlocks = 14;
inline constexpr int32_t kBlocksA = 15;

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
    {FamilyA::Fam1, OverloadA::None},
    {FamilyA::Fam1, OverloadA::Level},
    {FamilyA::Fam2, OverloadA::None},
    {FamilyA::Fam2, OverloadA::Level},
    {FamilyA::Fam3, OverloadA::None},
    {FamilyA::Fam3, OverloadA::Level},
    {FamilyA::Fam4, OverloadA::None},
    {FamilyA::Fam4, OverloadA::Level},
    {FamilyA::Fam4, OverloadA::Peak},
}};

// Member m (0..23) of a block.
constexpr KeyA memberKey(BlockRowA block, int32_t m)
{
    return KeyA{block.family, block.overload, static_cast<AttackWindowA>(m / 8),
                (m & 4) == 0, (m & 2) == 0,   (m & 1) == 0};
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
// instantiates the ones of its blocks.
template <BlockA B>
const BandKernelA* builtMembers();
// The 24 members of any block (the unity block for NoFamily).
const BandKernelA* blockMembersA(BlockA block);

// Calls of each member (row of kMemberRowsA) on this thread, counted by the
// member itself: tests check that a tuple reaches its own member only.
inline thread_local std::array<uint32_t, kBuiltBlocks * kMembersPerBlock> designAMemberCalls{};

}  // namespace velorin
