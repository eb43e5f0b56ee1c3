// The member tables of one design-B group (dispatcher and release half):
// one BandGainKernelB instance per key of the group's part of kSlotTable.
// Included only by the group source files (Kernels<E><A><R>.cpp), each of
// which explicitly instantiates groupMembers, groupPairMembers and
// groupEnginesMembers of its group.
#pragma once

#include <array>
#include <utility>

#include "dynamics/kernels/BandGainKernelB.h"
#include "dynamics/kernels/KernelDispatch.h"

namespace velorin {

template <ExpMode E, AttackMode A, ReleaseMode R, bool Pair, size_t... I>
constexpr auto groupTable(std::index_sequence<I...>)
{
    constexpr int32_t base = dispatcherIndex(E, A) * kSlotsPerDispatcher +
                             static_cast<int32_t>(R) * kSlotsPerHalf;
    if constexpr (Pair)
        return std::array<BandKernelBPair, sizeof...(I)>{
            &BandGainKernelB<kSlotTable[base + static_cast<int32_t>(I)].key>::runPair...};
    else
        return std::array<BandKernelB, sizeof...(I)>{
            &BandGainKernelB<kSlotTable[base + static_cast<int32_t>(I)].key>::run...};
}

template <ExpMode E, AttackMode A, ReleaseMode R, size_t... I>
constexpr auto groupEnginesTable(std::index_sequence<I...>)
{
    constexpr int32_t base = dispatcherIndex(E, A) * kSlotsPerDispatcher +
                             static_cast<int32_t>(R) * kSlotsPerHalf;
    return std::array<BandKernelBEngines, sizeof...(I)>{
        &BandGainKernelB<kSlotTable[base + static_cast<int32_t>(I)].key>::runEngines...};
}

template <ExpMode E, AttackMode A, ReleaseMode R>
inline constexpr auto kGroupMembers = groupTable<E, A, R, false>(std::make_index_sequence<kSlotsPerHalf>{});

template <ExpMode E, AttackMode A, ReleaseMode R>
inline constexpr auto
    kGroupPairMembers = groupTable<E, A, R, true>(std::make_index_sequence<kSlotsPerHalf>{});

template <ExpMode E, AttackMode A, ReleaseMode R>
inline constexpr auto
    kGroupEnginesMembers = groupEnginesTable<E, A, R>(std::make_index_sequence<kSlotsPerHalf>{});

template <ExpMode E, AttackMode A, ReleaseMode R>
const BandKernelB* groupMembers()
{
    return kGroupMembers<E, A, R>.data();
}

template <ExpMode E, AttackMode A, ReleaseMode R>
const BandKernelBPair* groupPairMembers()
{
    return kGroupPairMembers<E, A, R>.data();
}

template <ExpMode E, AttackMode A, ReleaseMode R>
const BandKernelBEngines* groupEnginesMembers()
{
    return kGroupEnginesMembers<E, A, R>.data();
}

}  // namespace velorin
