// The tests' reach into the look-ahead limiter's per-block state: the
// segment energies, the normaliser cache, the release and meter state and
// the detection history (const or not, as the limiter given).
#pragma once

#include "dsp/BlockContract.h"
#include "modules/spectral/StftLimiter.h"

namespace velorin {

template <>
struct ModuleStateAccess<StftLimiter> {
    // The gain state and meters, writable (owners only read them).
    static StftLimiterReadouts& readouts(StftLimiter& m) { return m; }
    template <class L>
    static auto& blockSegmentEnergy(L& m)
    {
        return m.blockSegmentEnergy;
    }
    template <class L>
    static auto& frameNorm(L& m)
    {
        return m.frameNorm;
    }
    template <class L>
    static auto& normCacheLength(L& m)
    {
        return m.normCacheLength;
    }
    template <class L>
    static auto& normCacheOverlap(L& m)
    {
        return m.normCacheOverlap;
    }
    template <class L>
    static auto& releaseProgress(L& m)
    {
        return m.releaseProgress;
    }
    template <class L>
    static auto& lastLevel(L& m)
    {
        return m.lastLevel;
    }
    template <class L>
    static auto& slowMix(L& m)
    {
        return m.slowMix;
    }
    template <class L>
    static auto& rearm(L& m)
    {
        return m.rearm;
    }
    template <class L>
    static auto& outputScale(L& m)
    {
        return m.outputScale;
    }
    template <class L>
    static auto& outputCap(L& m)
    {
        return m.outputCap;
    }
    template <class L>
    static auto& effectiveCeiling(L& m)
    {
        return m.effectiveCeiling;
    }
    template <class L>
    static auto& frameRelease(L& m)
    {
        return m.frameRelease;
    }
    template <class L>
    static auto& frameAttack(L& m)
    {
        return m.frameAttack;
    }
    template <class L>
    static auto& overlapFactor(L& m)
    {
        return m.overlapFactor;
    }
    template <class L>
    static auto& hysteresis(L& m)
    {
        return m.hysteresis;
    }
    // The serial releases of frames, side by side.
    using Release = StftLimiter::Release;
    static void runReleases(Release* const* releases, int32_t count)
    {
        StftLimiter::runReleases(releases, count);
    }
    template <class L>
    static auto& analysisBuffer(L& m)
    {
        return m.analysisBuffer;
    }
};
using LimiterState = ModuleStateAccess<StftLimiter>;

// One limiter block: `detection` measured, `source` (or null) times the
// gain into `destination` (or null), with the mix x and variant.
inline void limitBlock(StftLimiter& l, const FftWorkMemory& work, const AnalysisTableSpec& block,
                       const float* detection, const float* source, float x, float* destination,
                       int32_t count, int32_t variant)
{
    l.setMix(x, variant);
    l.process(limiterBlock(work, block, detection, source, destination, count));
}

}  // namespace velorin
