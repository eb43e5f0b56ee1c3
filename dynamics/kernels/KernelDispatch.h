// The design-B dispatchers: AgcEngine::runKernelsB<E, A> finds the slot of
// a call (release half, cell, member flags, speed set, window rate) and
// jumps through a table of member pointers generated from kSlotTable. Each
// dispatcher is instantiated in a source file of its own
// (KernelsExpOffAtkFree.cpp and its three siblings), which holds the
// instances of its built keys.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "dynamics/AgcEngine.h"
#include "dynamics/kernels/BandGainKernelB.h"
#include "dynamics/kernels/KernelSlotTable.h"

namespace velorin {

// The member of a key, for one channel or both: its instance when the key
// is built, else the unity stand-in.
template <KeyB K, bool Pair>
constexpr auto memberFor()
{
    if constexpr (Pair) {
        if constexpr (kernelBuilt(K))
            return &BandGainKernelB<K>::runPair;
        else
            return &unityKernelPair;
    } else {
        if constexpr (kernelBuilt(K))
            return &BandGainKernelB<K>::run;
        else
            return &unityKernel;
    }
}

template <ExpMode E, AttackMode A, bool Pair, size_t... I>
constexpr auto slotMembers(std::index_sequence<I...>)
{
    constexpr int32_t base = dispatcherIndex(E, A) * kSlotsPerDispatcher;
    using Member = std::conditional_t<Pair, BandKernelBPair, BandKernelB>;
    return std::array<Member, sizeof...(I)>{memberFor<kSlotTable[base + static_cast<int32_t>(I)].key, Pair>()...};
}

template <ExpMode E, AttackMode A>
inline constexpr std::array<BandKernelB, kSlotsPerDispatcher> kSlotMembers =
    slotMembers<E, A, false>(std::make_index_sequence<kSlotsPerDispatcher>{});

template <ExpMode E, AttackMode A>
inline constexpr std::array<BandKernelBPair, kSlotsPerDispatcher> kSlotPairMembers =
    slotMembers<E, A, true>(std::make_index_sequence<kSlotsPerDispatcher>{});

// The slot of a call within its dispatcher's part of kSlotTable.
inline int32_t dispatchSlot(const AgcEngine& e, int32_t band, int32_t index, float speed)
{
    const ReleaseMode r = e.settings->maxReleaseSpeed >= AgcEngine::kUnlimitedSpeed ? ReleaseMode::RelFree
                                                                                     : ReleaseMode::RelLimited;
    const DetectionCell d = cellForMode(e.detectionMode, e.symmetricRelease != 0);
    const bool shaping = e.peakModeFactor > 1.01f || e.attackStartFactor > 0.01f || e.holdCoefWork[index] < 1.0f;
    const int32_t n = e.bandCount;
    const bool sideVariant = e.dynamicSpeedOn && band < n && band != ((n - 1) >> 1);
    const bool gateless = e.inGateOff1 || e.inGateOff2 || ((!e.kernel.gateAnyOn || sideVariant) && !e.sideChainPresent);
    const bool levelCap = !e.forceSymRms && e.settings->subSettings->limitBeforeCompress && e.limiterActive;
    const bool noWindow = rmsCell(d) && e.rmsSize <= 0;
    const bool unitSpeed = speed == 1.0f || std::isnan(speed);
    const int32_t slot0 = (shaping ? 0 : 4) + (gateless ? 2 : 0) + (levelCap ? 0 : 1) + (noWindow ? 8 : 0);
    return slotIndex(r, d, unitSpeed, slot0, e.windowRate > 0.0f);
}

template <ExpMode E, AttackMode A>
void AgcEngine::runKernelsB(const float* levels, int32_t channel, const float* side, int32_t a, int32_t b, float speed,
                            int32_t band, int32_t index)
{
    kSlotMembers<E, A>[dispatchSlot(*this, band, index, speed)](*this, levels, channel, side, a, b, speed, band,
                                                                index);
}

template <ExpMode E, AttackMode A>
void AgcEngine::runKernelsBPair(const float* levels, const float* side, int32_t a, int32_t b, float speed, int32_t band,
                                int32_t index)
{
    kSlotPairMembers<E, A>[dispatchSlot(*this, band, index, speed)](*this, levels, side, a, b, speed, band, index);
}

}  // namespace velorin
