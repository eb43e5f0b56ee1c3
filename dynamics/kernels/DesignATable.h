// The member tables of the design-A blocks: one BandGainKernelA instance per
// row of kMemberRowsA. Included only by the family source files, each of
// which defines builtMembers for its blocks.
#pragma once

#include <array>
#include <utility>

#include "dynamics/kernels/BandGainKernelA.h"
#include "dynamics/kernels/DesignAKeys.h"

namespace velorin {

template <BlockA B, size_t... I>
constexpr auto blockTable(std::index_sequence<I...>)
{
    constexpr int32_t base = static_cast<int32_t>(B) * kMembersPerBlock;
    return std::array<BandKernelA, sizeof...(I)>{&BandGainKernelA<kMemberRowsA[base + static_cast<int32_t>(I)]>::run...};
}

template <BlockA B>
inline constexpr auto kBlockMembers = blockTable<B>(std::make_index_sequence<kMembersPerBlock>{});

}  // namespace velorin
