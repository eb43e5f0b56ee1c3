// The design-B dispatchers: AgcEngine::runKernelsB<E, A> finds the slot of
// a call (release half, cell, member flags, speed set, window rate) and
// jumps through a table of member pointers generated from kSlotTable. The
// tables are made per group (dispatcher and release half), each in a source
// file of its own that holds the instances of its keys (KernelGroup.h); the
// RelFree file of a dispatcher also instantiates the dispatcher.
#pragma once

#include <cmath>
#include <cstdint>

#include "dynamics/AgcEngine.h"
#include "dynamics/kernels/KernelSlotTable.h"

namespace velorin {

// The member tables of one group, indexed by the slot within the release
// half (KernelGroup.h defines them).
template <ExpMode E, AttackMode A, ReleaseMode R>
const BandKernelB* groupMembers();
template <ExpMode E, AttackMode A, ReleaseMode R>
const BandKernelBPair* groupPairMembers();
template <ExpMode E, AttackMode A, ReleaseMode R>
const BandKernelBEngines* groupEnginesMembers();

// "Peak mode" leaves the step shaping off only within [0.99, 1.01] (NaN
// counts as within).
inline bool peakModeNeutral(float peakMode)
{
    return std::isnan(peakMode) || (peakMode >= 0.99f && peakMode <= 1.01f);
}

// The release half of a call.
inline ReleaseMode releaseModeOf(const AgcEngine& e)
{
    return e.settings->maxReleaseSpeed >= AgcEngine::kUnlimitedSpeed ? ReleaseMode::RelFree
                                                                     : ReleaseMode::RelLimited;
}

// The slot of a call within its release half of the dispatcher's table.
inline int32_t dispatchSlot(const AgcEngine& e, int32_t band, int32_t index, float speed)
{
    const DetectionCell d = cellForMode(e.detect.detectionMode, e.coef.symmetricRelease != 0);
    const bool shaping = !peakModeNeutral(e.coef.peakModeFactor) || e.coef.attackStartFactor > 0.01f ||
                         e.bandCoef.holdCoefWork[index] < 1.0f;
    const int32_t n = e.coef.bandCount;
    const bool sideVariant = e.coef.dynamicSpeedOn && band < n && band != ((n - 1) >> 1);
    const bool gateless = e.inputs.inGateOff1 || e.inputs.inGateOff2 ||
                          ((!e.kernel.gateAnyOn || sideVariant) && !e.detect.sideChainPresent);
    const bool levelCap = !e.detect.forceSymRms && e.settings->subSettings->limitBeforeCompress &&
                          e.detect.limiterActive;
    const bool noWindow = rmsCell(d) && e.detect.rmsSize <= 0;
    const bool unitSpeed = speed == 1.0f || std::isnan(speed);
    // A window rate that is not finite switches the gain window off.
    const bool windowMoving = std::isfinite(e.coef.windowRate) && e.coef.windowRate > 0.0f;
    const int32_t slot0 = (shaping ? 0 : 4) + (gateless ? 2 : 0) + (levelCap ? 0 : 1) + (noWindow ? 8 : 0);
    return slotIndex(ReleaseMode::RelFree, d, unitSpeed, slot0, windowMoving);
}

template <ExpMode E, AttackMode A>
void AgcEngine::runKernelsB(const float* levels, int32_t channel, const float* side, int32_t a, int32_t b,
                            float speed, int32_t band, int32_t index)
{
    const BandKernelB* members = releaseModeOf(*this) == ReleaseMode::RelFree
                                     ? groupMembers<E, A, ReleaseMode::RelFree>()
                                     : groupMembers<E, A, ReleaseMode::RelLimited>();
    members[dispatchSlot(*this, band, index, speed)](*this, levels, channel, side, a, b, speed, band, index);
}

template <ExpMode E, AttackMode A>
void AgcEngine::runKernelsBPair(const float* levels, const float* side, int32_t a, int32_t b, float speed,
                                int32_t band, int32_t index)
{
    const BandKernelBPair* members = releaseModeOf(*this) == ReleaseMode::RelFree
                                         ? groupPairMembers<E, A, ReleaseMode::RelFree>()
                                         : groupPairMembers<E, A, ReleaseMode::RelLimited>();
    members[dispatchSlot(*this, band, index, speed)](*this, levels, side, a, b, speed, band, index);
}

template <ExpMode E, AttackMode A>
bool AgcEngine::runKernelsBEngines(AgcEngine* const* engines, const float* const* levels,
                                   const float* const* sides, int32_t count, int32_t a, int32_t b,
                                   float speed, int32_t band, int32_t index)
{
    const ReleaseMode r = releaseModeOf(*engines[0]);
    const int32_t slot = dispatchSlot(*engines[0], band, index, speed);
    for (int32_t n = 1; n < count; ++n)
        if (releaseModeOf(*engines[n]) != r || dispatchSlot(*engines[n], band, index, speed) != slot)
            return false;
    const BandKernelBEngines* members = r == ReleaseMode::RelFree
                                            ? groupEnginesMembers<E, A, ReleaseMode::RelFree>()
                                            : groupEnginesMembers<E, A, ReleaseMode::RelLimited>();
    return members[slot](engines, levels, sides, count, a, b, speed, band, index);
}

}  // namespace velorin
