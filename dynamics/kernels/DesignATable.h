// The member tables of the design-A blocks: one entry per row of
// kMemberRowsA, each running the compiled loop of its row with the row's
// run-time switches. Included only by the family source files, each of
// which instantiates builtMembers for its blocks.
#pragma once

#include <array>
#include <utility>

#include "dynamics/kernels/BandGainKernelA.h"
#include "dynamics/kernels/DesignAKeys.h"

namespace velorin {

template <int32_t Row>
void designAMember(AgcEngine& e, const float* levels, int32_t channel, const float* side, int32_t start,
                   int32_t last)
{
    constexpr KeyA key = kMemberRowsA[Row];
    ++designAMemberCalls[Row];
    BandGainKernelA<compiledKey(key)>::runWith(e, levels, channel, side, start, last,
                                               LoopSwitchesA{key.releaseU, key.progressive});
}

template <BlockA B, size_t... I>
constexpr auto blockTable(std::index_sequence<I...>)
{
    constexpr int32_t base = static_cast<int32_t>(B) * kMembersPerBlock;
    return std::array<BandKernelA, sizeof...(I)>{&designAMember<base + static_cast<int32_t>(I)>...};
}

template <BlockA B>
inline constexpr auto kBlockMembers = blockTable<B>(std::make_index_sequence<kMembersPerBlock>{});

template <BlockA B>
const BandKernelA* builtMembers()
{
    return kBlockMembers<B>.data();
}

}  // namespace velorin
