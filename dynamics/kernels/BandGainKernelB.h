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
        float catchUp;            // "Speedup start of attack" when above 0, else 0
        float releaseCut, momentumCut;
        float weightDepth, levelCap;
        float levelSmoothing, gateLevel, gateSlope;
        float gateTarget, maxPull, pullRate, pullGrowth;
        const float* curveWeight;
        const float* curveGain;
        const float* sampleWeight;
    };

    // The loop's carried values: the envelope and the twelve state slots.
    struct Carried {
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
        c.releaseCut = e.peakPair[0];
        c.momentumCut = e.peakPair[1];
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

    template <bool DepthScaled, bool GatePull>
    static void span(const Constants& c, Carried& st, const float* level, const float* side, float* out, int32_t lo,
                     int32_t hi)
    {
        float gs = st.gain;
        float momentum = st.slots[kLastStep];
        float smoothed = st.slots[kGateLevelAvg];
        float weight = st.slots[kLevelFactor];
        float held = st.slots[kSmoothGain];
        float curveGain = st.slots[kLastCurvePow];
        float pull = st.slots[kGateDriftRamp];
        for (int32_t i = lo; i < hi; ++i) {
            const float x = level[i];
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
            // 3. Fresh step.
            float fresh = weighted - gs;
            if constexpr (K.shaping)
                fresh -= sseMin(fresh, 0.0f) * c.releaseCut;
            // 4. Curve position from the envelope at the start of the position.
            const float r = Math::rcp(gs);
            // 5. and 6. Carried momentum and the catch-up of a new attack.
            float decayed = sseMax(momentum, 0.0f) * c.attackMomentum;
            if constexpr (!kPeak)
                decayed += sseMin(momentum, 0.0f) * c.releaseMomentum;
            float catchUp = 0.0f;
            if (fresh > 0.0f) {
                if constexpr (K.shaping)
                    catchUp = sseMax((fresh * c.invZ1 - decayed - fresh) * c.catchUp, 0.0f);
            } else {
                if constexpr (kPeak)
                    decayed += sseMin(momentum, 0.0f) * c.releaseMomentum;
                if constexpr (K.shaping) {
                    if (fresh < 0.0f && c.blendOn) {
                        const float q = c.z1 * decayed / fresh;
                        if (q >= 0.0f && q < 1.0f) {
                            fresh *= q * c.oneMinusBlend + c.blend;
                            if (fresh > 0.0f)
                                catchUp = sseMax((fresh * c.invZ1 - decayed - fresh) * c.catchUp, 0.0f);
                        }
                    }
                }
            }
            // 7. Depth-scaled release.
            if constexpr (DepthScaled)
                fresh = sseMax(fresh, 0.0f) + sseMin(fresh, 0.0f) * Math::sqrt(sseMax(1.0f - curveGain, 0.0f));
            // 8. to 10. Combined step, the new momentum and the drive.
            float combined = fresh + decayed;
            if constexpr (K.shaping) {
                combined -= sseMin(decayed, 0.0f) * c.releaseCut;
                combined -= sseMin(combined, 0.0f) * c.momentumCut;
            }
            momentum = combined;
            const float drive = catchUp + momentum;
            // 11. The applied step, floored at the band's threshold.
            float fall = sseMin(drive, 0.0f) * side[i] * c.releaseScale;
            if constexpr (K.gate)
                fall *= gateOpen;
            const float applied = (sseMax(drive, 0.0f) * c.attackScale + fall) * c.sampleWeight[i];
            gs = sseMax(gs + applied, c.levelFloor);
            // 12. Gate pull towards the band's target while the gate is closed.
            if constexpr (K.gate && GatePull) {
                const float g = gs;
                const float limit = c.maxPull * g;
                const float p = sseMin(sseMax((c.gateTarget - g) * (1.0f - side[i] * gateOpen) * c.pullRate, -limit),
                                       limit);
                gs = g + p * pull;
                pull = gateOpen < 0.99f ? sseMin(pull + (1.0f - gateOpen) * c.pullGrowth, 1.0f) : 0.0f;
            }
            // 13. Curve lookup (a position that is negative, NaN or 2^31 and
            // above counts as 2049), held gain and output.
            float position = c.curveScale * r;
            position = (position >= 0.0f && position < 2147483648.0f) ? position : 2049.0f;
            const uint32_t k = static_cast<uint32_t>(position);
            const float f = position - static_cast<float>(k);
            const uint32_t j = k < 2048u ? k : 2048u;
            weight = c.curveWeight[j] * (1.0f - f) + c.curveWeight[j + 1] * f;
            curveGain = c.curveGain[j] * (1.0f - f) + c.curveGain[j + 1] * f;
            const float target = c.outputCap * curveGain;
            held = sseMax(c.minGain * target, sseMin(held, c.maxGain * target));
            out[i] = sseMin(c.maxGain * held, c.outputCap);
        }
        st.gain = gs;
        st.slots[kLastStep] = momentum;
        st.slots[kGateLevelAvg] = smoothed;
        st.slots[kLevelFactor] = weight;
        st.slots[kSmoothGain] = held;
        st.slots[kLastCurvePow] = curveGain;
        st.slots[kGateDriftRamp] = pull;
    }

    template <bool DepthScaled, bool GatePull>
    static void runWith(AgcEngine& e, const Constants& c, Carried& st, const float* level, const float* side,
                        float* out, int32_t a, int32_t b, int32_t band, int32_t ch)
    {
        const int32_t w = e.commitPos;
        auto commit = [&]() {
            std::copy(st.slots, st.slots + kDesignBSlots, e.committedState[band][ch]);
            e.gainState[band][ch] = st.gain;
            float unity = side[w - 1];
            if constexpr (K.gate)
                unity *= gateOpening(c, st.slots[kGateLevelAvg]);
            e.unityFactor[band][ch] = unity;
        };
        auto save = [&]() {
            if (b > 0)
                std::copy(st.slots, st.slots + kDesignBSlots, e.endState[band][ch]);
            e.gainStateEnd[band][ch] = st.gain;
        };
        if (a < w && w < b) {
            span<DepthScaled, GatePull>(c, st, level, side, out, a, w);
            commit();
            span<DepthScaled, GatePull>(c, st, level, side, out, w, b);
        } else {
            span<DepthScaled, GatePull>(c, st, level, side, out, a, b);
            if (w == b && w > 0)
                commit();
        }
        save();
    }

    static void run(AgcEngine& e, const float* levels, int32_t ch, const float* side, int32_t a, int32_t b,
                    float speed, int32_t band, int32_t index)
    {
        float* gains = e.bandGainBuffers[band];
        if (!gains || a > b)
            return;
        const Constants c = constants(e, index, speed);
        Carried st;
        const float* record = a == 0 ? e.committedState[band][ch] : e.endState[band][ch];
        std::copy(record, record + kDesignBSlots, st.slots);
        // A saved envelope that is NaN or not strictly inside (-4e27, 4e27)
        // starts at max(4096, levelFloor).
        const float saved = a == 0 ? e.gainState[band][ch] : e.gainStateEnd[band][ch];
        if (!(saved > -4e27f && saved < 4e27f))
            st.gain = sseMax(4096.0f, c.levelFloor);
        else if (a == 0)
            st.gain = sseMax(sseMax(saved, c.levelFloor), -3.9e27f);
        else
            st.gain = sseMax(saved, -3.9e27f);
        const float* level = levels + ch * AgcEngine::kRow;
        float* out = gains + ch * AgcEngine::kRow;
        const bool depthScaled = (e.releaseOptionCopy & 1) != 0;
        const bool pull = K.gate && e.gateRatesActive;
        if (depthScaled) {
            if (pull)
                runWith<true, true>(e, c, st, level, side, out, a, b, band, ch);
            else
                runWith<true, false>(e, c, st, level, side, out, a, b, band, ch);
        } else {
            if (pull)
                runWith<false, true>(e, c, st, level, side, out, a, b, band, ch);
            else
                runWith<false, false>(e, c, st, level, side, out, a, b, band, ch);
        }
    }
};

}  // namespace velorin
