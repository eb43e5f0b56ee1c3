// The design-B band gain loop, one template for every member: for one band
// and channel it walks the band's levels over the decimated positions
// [a, b), moves the band's envelope (gainState) by a signed drive with a
// carried momentum, looks the envelope up in the two gain curve tables,
// holds the output gain inside the band's window around the curve value and
// writes one gain per position into the band's gain buffer. State is
// committed at the engine's commit position and saved at the end.
//
// Every flag of the key is a compile-time branch; the two per-call options
// (bit 0 of the release options: depth-scaled release, and the gate pull)
// pick one of four hoisted copies of the loop. The loop reads the engine's
// per-band values at `index` and writes state, envelope and gains of `band`.
//
// Built so far: the peak and default cells with both speeds unlimited and
// exponential release off. A new cell or variant adds its arithmetic here
// under `if constexpr` on its key fields and marks its keys built in
// kernelBuilt() (KernelSlotTable.h); the dispatch table then routes its
// slots to the new instances.
#pragma once

#include <cmath>
#include <cstdint>

#include "dsp/SseMath.h"
#include "dynamics/AgcEngine.h"
#include "dynamics/kernels/KernelKeys.h"

namespace velorin {

// The loops' reciprocal and root: the processor's estimates.
struct ApproxKernelMath {
    static float rcp(float x) { return approxRcp(x); }
    static float sqrt(float x) { return approxSqrt(x); }
};

// True division and roots, for comparisons with a reference.
struct ExactKernelMath {
    static float rcp(float x) { return 1.0f / x; }
    static float sqrt(float x) { return std::sqrt(x); }
};

// The keys whose loops exist; the dispatch table sends every other slot to
// unityKernel.
constexpr bool kernelBuilt(const KeyB& k)
{
    const bool group1 = k.e == ExpMode::ExpOff && k.a == AttackMode::AtkFree && k.r == ReleaseMode::RelFree;
    return group1 && (k.d == DetectionCell::Peak || k.d == DetectionCell::Default);
}

// The stand-in of an unbuilt key: unity gain over [a, b), state untouched.
void unityKernel(AgcEngine& engine, const float* levels, int32_t channel, const float* side, int32_t a, int32_t b,
                 float speed, int32_t band, int32_t index);
void unityKernelPair(AgcEngine& engine, const float* levels, const float* side, int32_t a, int32_t b, float speed,
                     int32_t band, int32_t index);

template <KeyB K, class Math = ApproxKernelMath>
struct BandGainKernelB {
    static_assert(kernelBuilt(K), "only built keys have a loop");
    static constexpr bool kPeak = K.d == DetectionCell::Peak;

    // The values of one call.
    struct Constants {
        float levelFloor, curveScale, maxGain, minGain, outputCap;
        float attackScale, releaseScale;
        float attackMomentum, releaseMomentum, z1, invZ1;
        float blend, oneMinusBlend;
        bool blendOn;
        float catchUp;        // "Speedup start of attack" when above 0, else 0
        float catchUpFresh;
        float keepFresh;      // 1 - release cut: the share of a negative step that stays
        float keepMomentum;   // 1 - momentum cut
        float weightDepth, levelCap;
        float levelSmoothing, gateLevel, gateSlope;
        float gateTarget, maxPull, pullRate, pullGrowth;
        const float* curveWeight;
        const float* curveGain;
        const float* sampleWeight;
    };

    // One channel's pass: its arrays, its envelope and its carried slots.
    struct Lane {
        const float* level;
        float* out;
        float gain;
        float slots[kDesignBSlots];
    };

    static Constants constants(const AgcEngine& e, int32_t index, float speed)
    {
        Constants c;
        c.levelFloor = e.bandThreshold[index];
        c.curveScale = e.thresholdTimesN[index];
        c.maxGain = e.windowRatio[index];
        c.minGain = e.windowRatioInv[index];
        c.outputCap = e.settings->windowPerBand ? 1.0f : c.maxGain;
        c.attackScale = e.attackRateWork[index] * e.attackRateShaped[index];
        c.releaseScale = e.releaseRate[index] * e.releaseRateShaped[index] * speed;
        c.attackMomentum = e.attackDecay[index];
        c.releaseMomentum = e.releaseDecay[index];
        c.z1 = 1.0f - c.releaseMomentum;
        c.invZ1 = 1.0f / c.z1;
        c.blend = e.holdCoefWork[index];
        c.oneMinusBlend = 1.0f - c.blend;
        c.blendOn = c.blend < 1.0f;
        c.catchUp = e.attackStartFactor > 0.0f ? e.attackStartFactor : 0.0f;
        c.catchUpFresh = (c.invZ1 - 1.0f) * c.catchUp;
        c.keepFresh = 1.0f - e.peakPair[0];
        c.keepMomentum = 1.0f - e.peakPair[1];
        c.weightDepth = e.feedbackAmount;
        c.levelCap = e.limitLevelAbs;
        c.levelSmoothing = e.gateCoef[index];
        c.gateLevel = e.gateFreezeLevel;
        c.gateSlope = e.gateRangeInv;
        c.gateTarget = e.gateDriftScale[index];
        c.maxPull = e.gateDriftMaxStep;
        c.pullRate = e.gateDriftSpeed;
        c.pullGrowth = e.gateDriftRampRise;
        c.curveWeight = e.curveTable;
        c.curveGain = e.curvePowTable;
        c.sampleWeight = e.weightingTable;
        return c;
    }

    // The gate's opening for a smoothed level.
    static float gateOpening(const Constants& c, float smoothedLevel)
    {
        return sseMin(sseMax(smoothedLevel - c.gateLevel, 0.0f) * c.gateSlope, 1.0f);
    }

    // A negative value scaled by keep (the step-shaping cuts).
    static float keepNegative(float x, float keep) { return x < 0.0f ? x * keep : x; }

    // The catch-up of a new attack: a rise that the carried momentum does
    // not carry yet, (fresh / (1 - releaseMomentum) - decayed - fresh) x
    // "Speedup start of attack", with the constant factors taken together.
    static float catchUpOf(const Constants& c, float fresh, float decayed)
    {
        return sseMax(fresh * c.catchUpFresh - decayed * c.catchUp, 0.0f);
    }

    // One position of one channel, steps 1 to 13 of the loop.
    template <bool DepthScaled, bool GatePull>
    [[gnu::always_inline]] static inline void position(const Constants& c, Lane& l, const float* side, int32_t i)
    {
        float& gs = l.gain;
        float& momentum = l.slots[kLastStep];
        float& smoothed = l.slots[kGateLevelAvg];
        float& weight = l.slots[kLevelFactor];
        float& held = l.slots[kSmoothGain];
        float& curveGain = l.slots[kLastCurvePow];
        float& pull = l.slots[kGateDriftRamp];
        const float x = l.level[i];
        // 1. Weighted level, capped in the level-capped members.
        float weighted = (1.0f + (weight - 1.0f) * c.weightDepth) * x;
        if constexpr (K.levelCap) {
            const float z = sseMax(x * weight, 1.0f);
            weighted *= sseMin(z, c.levelCap) * Math::rcp(z);
        }
        // 2. Release gate.
        float gateOpen = 1.0f;
        if constexpr (K.gate) {
            smoothed = (1.0f - c.levelSmoothing) * weighted + c.levelSmoothing * smoothed;
            gateOpen = gateOpening(c, smoothed);
        }
        // 3. Fresh step; a negative one is scaled by 1 - release cut.
        float fresh = weighted - gs;
        if constexpr (K.shaping)
            fresh = keepNegative(fresh, c.keepFresh);
        // 4. Curve position from the envelope at the start of the position.
        const float r = Math::rcp(gs);
        // 5. and 6. Carried momentum and the catch-up of a new attack: a
        // rise drops the negative momentum in the peak cell.
        const bool rising = fresh > 0.0f;
        const float up = sseMax(momentum, 0.0f) * c.attackMomentum;
        const float down = sseMin(momentum, 0.0f) * c.releaseMomentum;
        float decayed = up + down;
        if constexpr (kPeak)
            decayed = rising ? up : decayed;
        float catchUp = 0.0f;
        if constexpr (K.shaping) {
            const float rise = catchUpOf(c, fresh, decayed);
            catchUp = rising ? rise : 0.0f;
            if (c.blendOn && fresh < 0.0f) {
                const float q = c.z1 * decayed / fresh;
                if (q >= 0.0f && q < 1.0f) {
                    fresh *= q * c.oneMinusBlend + c.blend;
                    if (fresh > 0.0f)
                        catchUp = catchUpOf(c, fresh, decayed);
                }
            }
        }
        // 7. Depth-scaled release.
        if constexpr (DepthScaled)
            fresh = sseMax(fresh, 0.0f) + sseMin(fresh, 0.0f) * Math::sqrt(sseMax(1.0f - curveGain, 0.0f));
        // 8. to 10. Combined step (negative momentum and a negative result
        // scaled by the cuts), the new momentum and the drive.
        float combined;
        if constexpr (K.shaping)
            combined = keepNegative(fresh + keepNegative(decayed, c.keepFresh), c.keepMomentum);
        else
            combined = fresh + decayed;
        momentum = combined;
        const float drive = catchUp + momentum;
        // 11. The applied step, floored at the band's threshold.
        // (The scales are multiplied first, off the envelope's chain.)
        const float weightNow = c.sampleWeight[i];
        float fallScale = side[i] * c.releaseScale;
        if constexpr (K.gate)
            fallScale *= gateOpen;
        const float applied =
            sseMax(drive, 0.0f) * (c.attackScale * weightNow) + sseMin(drive, 0.0f) * (fallScale * weightNow);
        gs = sseMax(gs + applied, c.levelFloor);
        // 12. Gate pull towards the band's target while the gate is closed.
        if constexpr (K.gate && GatePull) {
            const float g = gs;
            const float limit = c.maxPull * g;
            const float p = sseMin(sseMax((c.gateTarget - g) * (1.0f - side[i] * gateOpen) * c.pullRate, -limit), limit);
            gs = g + p * pull;
            pull = gateOpen < 0.99f ? sseMin(pull + (1.0f - gateOpen) * c.pullGrowth, 1.0f) : 0.0f;
        }
        // 13. Curve lookup (a position that is negative, NaN or 2^31 and
        // above counts as 2049), held gain and output.
        float p = c.curveScale * r;
        p = (p >= 0.0f && p < 2147483648.0f) ? p : 2049.0f;
        const uint32_t k = static_cast<uint32_t>(p);
        const float f = p - static_cast<float>(k);
        const uint32_t j = k < 2048u ? k : 2048u;
        weight = c.curveWeight[j] * (1.0f - f) + c.curveWeight[j + 1] * f;
        curveGain = c.curveGain[j] * (1.0f - f) + c.curveGain[j + 1] * f;
        const float target = c.outputCap * curveGain;
        held = sseMax(c.minGain * target, sseMin(held, c.maxGain * target));
        l.out[i] = sseMin(c.maxGain * held, c.outputCap);
    }

    // Positions [lo, hi) of N channels in lockstep: their chains of
    // dependent arithmetic overlap.
    template <int32_t N, bool DepthScaled, bool GatePull>
    static void span(const Constants& constantsOfCall, Lane* lanes, const float* side, int32_t lo, int32_t hi)
    {
        const Constants c = constantsOfCall;
        Lane local[N];
        for (int32_t n = 0; n < N; ++n)
            local[n] = lanes[n];
        for (int32_t i = lo; i < hi; ++i)
            for (int32_t n = 0; n < N; ++n)
                position<DepthScaled, GatePull>(c, local[n], side, i);
        for (int32_t n = 0; n < N; ++n)
            lanes[n] = local[n];
    }

    // The frame of a call: the start at the saved state, the split at the
    // commit position, the commit and the save.
    template <int32_t N, bool DepthScaled, bool GatePull>
    static void frame(AgcEngine& e, const Constants& c, Lane* lanes, const int32_t* channels, const float* side,
                      int32_t a, int32_t b, int32_t band)
    {
        const int32_t w = e.commitPos;
        auto commit = [&]() {
            for (int32_t n = 0; n < N; ++n) {
                const int32_t ch = channels[n];
                std::copy(lanes[n].slots, lanes[n].slots + kDesignBSlots, e.committedState[band][ch]);
                e.gainState[band][ch] = lanes[n].gain;
                float unity = side[w - 1];
                if constexpr (K.gate)
                    unity *= gateOpening(c, lanes[n].slots[kGateLevelAvg]);
                e.unityFactor[band][ch] = unity;
            }
        };
        if (a < w && w < b) {
            span<N, DepthScaled, GatePull>(c, lanes, side, a, w);
            commit();
            span<N, DepthScaled, GatePull>(c, lanes, side, w, b);
        } else {
            span<N, DepthScaled, GatePull>(c, lanes, side, a, b);
            if (w == b && w > 0)
                commit();
        }
        for (int32_t n = 0; n < N; ++n) {
            const int32_t ch = channels[n];
            if (b > 0)
                std::copy(lanes[n].slots, lanes[n].slots + kDesignBSlots, e.endState[band][ch]);
            e.gainStateEnd[band][ch] = lanes[n].gain;
        }
    }

    // Loads each channel's state and runs the loop copy of the call's options.
    template <int32_t N>
    static void runChannels(AgcEngine& e, const float* levels, const int32_t* channels, const float* side, int32_t a,
                            int32_t b, float speed, int32_t band, int32_t index)
    {
        float* gains = e.bandGainBuffers[band];
        if (!gains || a > b)
            return;
        const Constants c = constants(e, index, speed);
        Lane lanes[N];
        for (int32_t n = 0; n < N; ++n) {
            const int32_t ch = channels[n];
            Lane& l = lanes[n];
            const float* record = a == 0 ? e.committedState[band][ch] : e.endState[band][ch];
            std::copy(record, record + kDesignBSlots, l.slots);
            // A saved envelope that is NaN or not strictly inside (-4e27,
            // 4e27) starts at max(4096, levelFloor).
            const float saved = a == 0 ? e.gainState[band][ch] : e.gainStateEnd[band][ch];
            if (!(saved > -4e27f && saved < 4e27f))
                l.gain = sseMax(4096.0f, c.levelFloor);
            else if (a == 0)
                l.gain = sseMax(sseMax(saved, c.levelFloor), -3.9e27f);
            else
                l.gain = sseMax(saved, -3.9e27f);
            l.level = levels + ch * AgcEngine::kRow;
            l.out = gains + ch * AgcEngine::kRow;
        }
        const bool depthScaled = (e.releaseOptionCopy & 1) != 0;
        const bool pull = K.gate && e.gateRatesActive;
        if (depthScaled) {
            if (pull)
                frame<N, true, true>(e, c, lanes, channels, side, a, b, band);
            else
                frame<N, true, false>(e, c, lanes, channels, side, a, b, band);
        } else {
            if (pull)
                frame<N, false, true>(e, c, lanes, channels, side, a, b, band);
            else
                frame<N, false, false>(e, c, lanes, channels, side, a, b, band);
        }
    }

    // One channel (the member's interface).
    static void run(AgcEngine& e, const float* levels, int32_t ch, const float* side, int32_t a, int32_t b,
                    float speed, int32_t band, int32_t index)
    {
        const int32_t channels[1] = {ch};
        runChannels<1>(e, levels, channels, side, a, b, speed, band, index);
    }

    // Both channels at once, with the results of two run calls.
    static void runPair(AgcEngine& e, const float* levels, const float* side, int32_t a, int32_t b, float speed,
                        int32_t band, int32_t index)
    {
        const int32_t channels[2] = {0, 1};
        runChannels<2>(e, levels, channels, side, a, b, speed, band, index);
    }
};

}  // namespace velorin
