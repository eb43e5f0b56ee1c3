// The design-B band gain loop, one template for every member: for one band
// and channel it walks the band's levels over the decimated positions
// [a, b), moves the band's envelope (gainState) by a signed drive with a
// carried momentum, looks the envelope up in the two gain curve tables,
// holds the output gain inside the band's window around the curve value and
// writes one gain per position into the band's gain buffer. State is
// committed at the engine's commit position and saved at the end.
//
// Every field of the key is a compile-time branch: the detection cell (peak
// and default move the envelope by level differences; real RMS moves the
// mean square; symmetrical RMS and symmetrical peak turn the difference of
// squares into a relative step through the band's step row), the gain
// window of the RMS cells, the attack and release speed limits (linear in
// the peak and default cells, squared elsewhere) and exponential release.
// The two per-call options (bit 0 of the release options: depth-scaled
// release, and the gate pull) are tested per position: the branches go the
// same way for a whole call.
// The loop reads the engine's per-band values at `index` and writes state,
// envelope and gains of `band`.
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "dsp/SseMath.h"
#include "dynamics/AgcEngine.h"
#include "dynamics/EngineMath.h"
#include "dynamics/kernels/KernelKeys.h"
#include "dynamics/kernels/KernelMath.h"
#include "platform/VectorForms.h"

namespace velorin {

// The value of a step row for a normalised step y: the row is read at the
// float y + 2 by its bit pattern (11 bits of octave and mantissa, 17 bits of
// fraction). Below -1 or NaN it gives entry 0; from the float of entry 2047
// upwards (infinity included) entry 2047. Rows hold 2049 entries.
inline float stepRowValue(const float* row, float y)
{
    if (!(y >= -1.0f)) return row[0];
    const float v = y + 2.0f;
    if (!(v < 4261412864.0f))  // 2^32 - 2^25, the float of entry 2047
        return row[2047];
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const uint32_t k = ((bits - 0x3F800000u) >> 17) & 0x7FFu;
    const float f = static_cast<float>(bits & 0x1FFFFu) * 7.62939453125e-6f;
    return (1.0f - f) * row[k] + f * row[k + 1];
}

// The speed argument as the loops use it: NaN counts as 1, and a value at
// or below 0 stops the release.
inline float usableSpeed(float speed)
{
    if (std::isnan(speed)) return 1.0f;
    return speed > 0.0f ? speed : 0.0f;
}

// The switch of the four-lane loop's VEX-encoded build (on unless a test
// turns it off to hold the loop to its plain SSE build).
inline std::atomic<bool> designBVexLanesOn{true};

// Whether the four-lane loop runs its VEX-encoded build: switched on and
// the processor has AVX.
inline bool designBVexLanesRun()
{
    return designBVexLanesOn.load(std::memory_order_relaxed) && wideRegistersAvailable();
}

template <KeyB K, class Math = ApproxKernelMath>
struct BandGainKernelB {
    static constexpr bool kPeak = K.d == DetectionCell::Peak;
    static constexpr bool kRealRms = K.d == DetectionCell::RealRms;
    static constexpr bool kSymRms = K.d == DetectionCell::SymRms;
    static constexpr bool kSymPeak = K.d == DetectionCell::SymPeak;
    static constexpr bool kSymmetrical = kSymRms || kSymPeak;
    static constexpr bool kLinear = K.d == DetectionCell::Peak || K.d == DetectionCell::Default;
    // Positive momentum only while the fresh step rises (peak cells).
    static constexpr bool kDropsFall = kPeak || kSymPeak;
    static constexpr bool kExp = K.e == ExpMode::ExpOn;
    static constexpr bool kAttackLimit = K.a == AttackMode::AtkLimited;
    static constexpr bool kReleaseLimit = K.r == ReleaseMode::RelLimited;
    // The gain window of the RMS cells: plain curve-weighted level, no step
    // shaping, and the held gain glides towards its target.
    static constexpr bool kWindow = K.gainWindow && (kRealRms || kSymRms) && !kExp;
    static constexpr bool kShaping = K.shaping && !kWindow;
    static constexpr bool kSignCheck = K.rmsWindow && (kRealRms || kSymRms);

    // The values of one call.
    struct Constants {
        float levelFloor, curveScale, maxGain, minGain, outputCap;
        float attackScale, releaseScale;
        float attackMomentum, releaseMomentum, z1, invZ1;
        float blend, oneMinusBlend;
        bool blendOn;
        float catchUp;  // "Speedup start of attack" when above 0, else 0
        float catchUpFresh;
        float keepFresh;     // 1 - release cut: the share of a negative step that stays
        float keepMomentum;  // 1 - momentum cut
        float weightDepth, levelCap;
        float levelSmoothing, gateLevel, gateSlope;
        float gateTarget, maxPull, pullRate, pullGrowth;
        // Real RMS.
        float meanSquareFloor, stepSmoothing, releaseCompensation, slowdownOffset;
        // Symmetrical cells.
        float releaseDistance, stepFloor, stepBase, releaseRateLimit;
        float attackShare, releaseShare;  // 1 - attack momentum, 1 - release momentum
        float invAttackShare, rateLimitOverScale;
        const float* stepRow;
        // Gain window.
        float windowRate, windowRise, windowFall;
        // Speed limits.
        float releaseLimitScale, releaseSpeed, releaseSpeedRcp, dropShareBase;
        float releaseOilEffect, releaseOilRise, releaseOilRiseSq;
        bool curveScaledLimit;
        float attackLimitScale, attackOilEffect, attackOilRise, attackOilRiseSq;
        // Exponential release.
        float expSlope, expOffset;
        const float* expTable;
        // The two per-call options: depth-scaled release (bit 0 of the
        // release options) and the gate pull.
        bool depthScaled, gatePull;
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

    static Constants constants(const AgcEngine& e, int32_t band, int32_t index, float speedArgument)
    {
        Constants c;
        const bool unitCall = speedArgument == 1.0f || std::isnan(speedArgument);
        // The unit-speed members leave the speed out altogether.
        const float speed = K.unitSpeed ? 1.0f : usableSpeed(speedArgument);
        c.levelFloor = e.bandCoef.bandThreshold[index];
        c.curveScale = e.bandCoef.thresholdTimesN[index];
        c.maxGain = e.bandCoef.windowRatio[index];
        c.minGain = e.bandCoef.windowRatioInv[index];
        c.outputCap = e.settings->windowPerBand ? 1.0f : c.maxGain;
        c.attackScale = e.bandCoef.attackRateWork[index] * e.bandCoef.attackRateShaped[index];
        c.releaseScale = e.bandCoef.releaseRate[index] * e.bandCoef.releaseRateShaped[index] * speed;
        c.attackMomentum = e.bandCoef.attackDecay[index];
        c.releaseMomentum = e.bandCoef.releaseDecay[index];
        c.z1 = 1.0f - c.releaseMomentum;
        c.invZ1 = 1.0f / c.z1;
        c.blend = e.bandCoef.holdCoefWork[index];
        c.oneMinusBlend = 1.0f - c.blend;
        c.blendOn = c.blend < 1.0f;
        c.catchUp = e.coef.attackStartFactor > 0.0f ? e.coef.attackStartFactor : 0.0f;
        c.catchUpFresh = (c.invZ1 - 1.0f) * c.catchUp;
        c.keepFresh = 1.0f - e.coef.peakPair[0];
        c.keepMomentum = 1.0f - e.coef.peakPair[1];
        c.weightDepth = e.coef.feedbackAmount;
        c.levelCap = e.coef.limitLevelAbs;
        c.levelSmoothing = e.bandCoef.gateCoef[index];
        c.gateLevel = e.coef.gateFreezeLevel;
        c.gateSlope = e.coef.gateRangeInv;
        c.gateTarget = e.bandCoef.gateDriftScale[index];
        c.maxPull = e.coef.gateDriftMaxStep;
        c.pullRate = e.coef.gateDriftSpeed;
        c.pullGrowth = e.coef.gateDriftRampRise;

        c.meanSquareFloor = e.bandCoef.kneeStartSq[index];
        c.stepSmoothing = e.bandCoef.releaseCompCoef[index];
        c.releaseCompensation = e.coef.releaseCompFactor;
        c.slowdownOffset = e.coef.slowdownAbove;

        c.releaseDistance = e.settings->relativeReleaseDistance;
        c.stepRow = e.bandReleaseRows[index];
        c.releaseRateLimit = e.bandCoef.relativeReleaseCoef[index];
        // The band's step floor; a NaN one gives way to the row's entry 0.
        const float bandFloor = std::isnan(e.bandCoef.bandReleaseRatio[index])
                                    ? c.stepRow[0]
                                    : e.bandCoef.bandReleaseRatio[index];
        c.stepBase = unitCall ? bandFloor : c.stepRow[0];
        c.stepFloor = K.unitSpeed ? bandFloor : sseMax(c.releaseRateLimit / c.releaseScale, c.stepBase);
        c.attackShare = 1.0f - c.attackMomentum;
        c.releaseShare = c.z1;
        c.invAttackShare = 1.0f / c.attackShare;
        c.rateLimitOverScale = c.releaseRateLimit / c.releaseScale;

        c.windowRate = e.coef.windowRate;
        c.windowRise = e.coef.windowGrow;
        c.windowFall = e.coef.windowShrink;

        c.releaseLimitScale = e.coef.releaseSpeedFactor * e.bandCoef.bandLevelFactors[index];
        c.releaseSpeed = e.bandCoef.releaseRateShaped[index] * speed;
        c.releaseSpeedRcp = Math::rcp(c.releaseSpeed);
        c.dropShareBase = e.bandCoef.releaseWeightRiseWork[index];
        c.releaseOilEffect = e.coef.exceedRelease;
        c.releaseOilRise = e.coef.releaseRise;
        c.releaseOilRiseSq = e.coef.releaseRiseSq;
        c.curveScaledLimit = (e.coef.releaseOptionCopy & 2) != 0;
        c.attackLimitScale = e.coef.attackSpeedFactor * e.bandCoef.attackRateShapedInv[index];
        c.attackOilEffect = e.coef.exceedAttack;
        c.attackOilRise = e.coef.attackRise;
        c.attackOilRiseSq = e.coef.attackRiseSq;

        c.expSlope = e.coef.releaseLinearShare;
        c.expOffset = e.bandCoef.expReleaseLevel[index];
        c.expTable = e.tables.expReleaseTable[band];

        c.depthScaled = (e.coef.releaseOptionCopy & 1) != 0;
        c.gatePull = K.gate && e.coef.gateRatesActive;
        c.curveWeight = e.tables.curveTable;
        c.curveGain = e.tables.curvePowTable;
        c.sampleWeight = e.tables.weightingTable;
        return c;
    }

    // The gate's opening for a smoothed level.
    static float gateOpening(const Constants& c, float smoothedLevel)
    {
        return sseMin(sseMax(smoothedLevel - c.gateLevel, 0.0f) * c.gateSlope, 1.0f);
    }

    // A negative value scaled by keep (the step-shaping cuts).
    static float keepNegative(float x, float keep) { return x < 0.0f ? x * keep : x; }

    // The release momentum of a position and the values made from it.
    struct Release {
        float momentum, z1, invZ1, catchUpFresh;
        float ratioSq;  // exponential release: the level ratio squared; else 1
        float ratio;
        float invRatioSq;  // 1 / ratioSq
    };

    static Release releaseAt(const Constants& c, float gs)
    {
        if constexpr (kExp) {
            const float denominator = c.expSlope * gs + c.expOffset;
            const float ratio = gs * Math::rcp(denominator);
            const float inverse = denominator / gs;
            // The table position lies within [0, 256]; NaN reads the end.
            const float p = sseMax(sseMin(ratio, 256.0f), 0.0f);
            const int32_t k = static_cast<int32_t>(p);
            const float f = p - static_cast<float>(k);
            const float m = (1.0f - f) * c.expTable[k] + f * c.expTable[k + 1];
            const float z1 = 1.0f - m;
            const float invZ1 = 1.0f / z1;
            return {m, z1, invZ1, (invZ1 - 1.0f) * c.catchUp, ratio * ratio, ratio, inverse * inverse};
        } else {
            return {c.releaseMomentum, c.z1, c.invZ1, c.catchUpFresh, 1.0f, 1.0f, 1.0f};
        }
    }

    // The catch-up of a new attack: a rise that the carried momentum does
    // not carry yet, (fresh / (1 - releaseMomentum) - decayed - fresh) x
    // "Speedup start of attack", with the constant factors taken together.
    static float catchUpOf(const Constants& c, const Release& rel, float fresh, float decayed)
    {
        return sseMax(fresh * rel.catchUpFresh - decayed * c.catchUp, 0.0f);
    }

    // Step shaping of a fresh step against the decayed momentum: the cut of
    // a fall, the blend of a fall with little momentum behind it and the
    // catch-up of a rise.
    static float shapeFresh(const Constants& c, const Release& rel, float& fresh, float decayed)
    {
        fresh = keepNegative(fresh, c.keepFresh);
        float catchUp = fresh > 0.0f ? catchUpOf(c, rel, fresh, decayed) : 0.0f;
        if (c.blendOn && fresh < 0.0f) {
            const float q = rel.z1 * decayed / fresh;
            if (q >= 0.0f && q < 1.0f) {
                fresh *= q * c.oneMinusBlend + c.blend;
                if (fresh > 0.0f) catchUp = catchUpOf(c, rel, fresh, decayed);
            }
        }
        return catchUp;
    }

    // The speed limits between the combined step m and the applied step:
    // the attack limit first, then the release limit on its result. Returns
    // the limited step; catchUp loses what the attack limit takes from it.
    static float limitStep(const Constants& c, const Release& rel, float* slots, float m, float& catchUp,
                           float gs, float r, float weighted)
    {
        const float x = kLinear ? gs : gs * gs;
        float l = m;
        if constexpr (kAttackLimit) {
            float& oil = slots[kAttackTemperature];
            float& oilSq = slots[kAttackTemperatureSq];
            const float limit = (c.attackOilEffect * oil + 1.0f) * x * c.attackLimitScale;
            l = sseMin(limit, m);
            if (catchUp > 0.0f) catchUp = sseMin(limit, m + catchUp) - l;
            if constexpr (kLinear) {
                oil = sseMin(
                    sseMax(0.01f * m, 0.0f),
                    sseMax(c.attackOilRise * r * sseMax(m - l, 0.0f) + (1.0f - c.attackOilRise) * oil, oil));
            } else {
                const float bound = sseMax(0.01f * m, 0.0f);
                const float s = sseMax(sseMax(m - l, 0.0f) * c.attackOilRiseSq * r * r +
                                           (1.0f - c.attackOilRiseSq) * oilSq,
                                       oilSq);
                oilSq = sseMin(bound * bound, s);
                oil = Math::sqrt(oilSq);
            }
        }
        if constexpr (kReleaseLimit) {
            float& share = slots[kReleaseScale];
            float& oil = slots[kReleaseTemperature];
            float& oilSq = slots[kReleaseTemperatureSq];
            const float l0 = l;
            share = sseMin(sseMax(sseMin(100.0f * (gs - weighted) / gs, share), 0.0f) + c.dropShareBase,
                           1.0f);
            float rate = c.releaseLimitScale;
            if (c.curveScaledLimit) rate *= sseMax(1.0f - slots[kLastCurvePow], 0.0f);
            float speedRcp = c.releaseSpeedRcp;
            if constexpr (kExp) speedRcp = Math::rcp(c.releaseSpeed * rel.ratio);
            const float limit = -((c.releaseOilEffect * oil + 1.0f) * rate * speedRcp * x * share);
            l = sseMax(limit, l0);
            const float d = sseMin(m - l, 0.0f);
            const float bound = sseMax(-0.01f * m, 0.0f);
            if constexpr (kLinear) {
                oil = sseMin(bound, sseMax((1.0f - c.releaseOilRise) * oil - c.releaseOilRise * r * d, oil));
            } else {
                const float s = sseMax(
                    (1.0f - c.releaseOilRiseSq) * oilSq + c.releaseOilRiseSq * r * r * Math::sqrt(-d), oilSq);
                oilSq = sseMin(bound * bound, s);
                oil = Math::sqrt(oilSq);
            }
        }
        return l;
    }

    // One position of one channel.
    [[gnu::always_inline]] static inline void position(const Constants& c, Lane& l, const float* side,
                                                       int32_t i)
    {
        float& gs = l.gain;
        float& momentum = l.slots[kLastStep];
        float& smoothed = l.slots[kGateLevelAvg];
        float& weight = l.slots[kLevelFactor];
        float& held = l.slots[kSmoothGain];
        float& curveGain = l.slots[kLastCurvePow];
        float& pull = l.slots[kGateDriftRamp];
        const float x = l.level[i];
        const float g0 = gs;
        // The reciprocal of the envelope at the start of the position: the
        // curve position and the oil of the limits.
        const float r = Math::rcp(g0);
        // Weighted level (capped in the level-capped members; floored at the
        // release distance in the symmetrical cells).
        float weighted;
        if constexpr (kWindow) {
            weighted = weight * x;
        } else {
            weighted = (1.0f + (weight - 1.0f) * c.weightDepth) * x;
            if constexpr (K.levelCap) {
                const float z = sseMax(x * weight, 1.0f);
                weighted *= sseMin(z, c.levelCap) * Math::rcp(z);
            }
        }
        if constexpr (kSymmetrical) weighted = sseMax(c.releaseDistance * g0, weighted);
        // Release gate.
        float gateOpen = 1.0f;
        if constexpr (K.gate) {
            smoothed = (1.0f - c.levelSmoothing) * weighted + c.levelSmoothing * smoothed;
            gateOpen = gateOpening(c, smoothed);
        }
        const Release rel = releaseAt(c, g0);
        const float squared = g0 * g0;

        // The cell's fresh step, decayed momentum and combined step.
        float fresh;
        if constexpr (kLinear) {
            fresh = weighted - g0;
        } else if constexpr (kRealRms) {
            const float w2 = weighted * weighted;
            const float slowdown = sseMin(sseMax(Math::sqrt(w2 / squared) - c.slowdownOffset, 1.0f), 10.0f);
            const float raw = (w2 - squared) / slowdown;
            float& smoothedStep = l.slots[kSmoothedStep];
            smoothedStep = (1.0f - c.stepSmoothing) * smoothedStep + c.stepSmoothing * raw;
            const float a = sseMin(sseMax(raw, smoothedStep), 0.0f) * Math::rcp(squared);
            fresh = sseMax(raw, 0.0f) + sseMin(raw, 0.0f) * (1.0f + c.releaseCompensation * a * a);
        } else {
            fresh = weighted * weighted - squared;
        }
        float decayed;
        const float up = sseMax(momentum, 0.0f) * c.attackMomentum;
        const float down = sseMin(momentum, 0.0f) * rel.momentum;
        float catchUp = 0.0f;
        if constexpr (kDropsFall) {
            // The fall is carried only while the (cut) fresh step does not rise.
            const float cut = kShaping ? keepNegative(fresh, c.keepFresh) : fresh;
            decayed = cut > 0.0f ? up : up + down;
        } else {
            decayed = up + down;
        }
        if constexpr (kShaping) catchUp = shapeFresh(c, rel, fresh, decayed);
        if (c.depthScaled)
            fresh = sseMax(fresh, 0.0f) + sseMin(fresh, 0.0f) * Math::sqrt(sseMax(1.0f - curveGain, 0.0f));
        float combined;
        if constexpr (kShaping)
            combined = keepNegative(fresh + keepNegative(decayed, c.keepFresh), c.keepMomentum);
        else
            combined = fresh + decayed;
        if constexpr (kAttackLimit || kReleaseLimit)
            combined = limitStep(c, rel, l.slots, combined, catchUp, g0, r, weighted);
        const float drive = catchUp + combined;
        const float weightNow = c.sampleWeight[i];
        float fallScale = side[i] * c.releaseScale * rel.ratioSq;
        if constexpr (K.gate) fallScale *= gateOpen;

        // The applied step and the new envelope.
        if constexpr (kLinear) {
            momentum = combined;
            const float applied = sseMax(drive, 0.0f) * (c.attackScale * weightNow) +
                                  sseMin(drive, 0.0f) * (fallScale * weightNow);
            gs = sseMax(g0 + applied, c.levelFloor);
        } else if constexpr (kRealRms) {
            momentum = combined;
            const float applied = (sseMin(drive, 0.0f) * fallScale + sseMax(drive, 0.0f) * c.attackScale) *
                                  weightNow;
            const bool skip = kSignCheck && fresh * applied < 0.0f;
            if (!skip) gs = std::sqrt(sseMax(squared + applied, c.meanSquareFloor));
        } else {
            const float y = (sseMax(drive, 0.0f) * c.attackShare + sseMin(drive, 0.0f) * rel.z1) / squared;
            float t = stepRowValue(c.stepRow, y);
            if constexpr (kExp) {
                t = sseMax(t, c.stepBase);
                t = sseMax(t, 0.0f) * c.invAttackShare + sseMin(t, 0.0f) * rel.invZ1;
                t = sseMax(c.rateLimitOverScale * rel.invRatioSq, t);
            } else {
                t = sseMax(t, c.stepFloor);
            }
            const float levelStep = t * g0;
            const float applied =
                (sseMax(levelStep, 0.0f) * c.attackScale + sseMin(levelStep, 0.0f) * fallScale) * weightNow;
            const bool skip = kSignCheck && fresh * applied < 0.0f;
            if (skip) {
                momentum = combined;
            } else {
                const float next = sseMax(g0 + applied, c.levelFloor);
                momentum = combined * (next / g0);
                gs = next;
            }
        }
        // Gate pull towards the band's target while the gate is closed.
        if (K.gate && c.gatePull) {
            const float g = gs;
            const float limit = c.maxPull * g;
            const float p = sseMax(
                sseMin((c.gateTarget - g) * (1.0f - side[i] * gateOpen) * c.pullRate, limit), -limit);
            gs = g + p * pull;
            pull = gateOpen < 0.99f ? sseMin(pull + (1.0f - gateOpen) * c.pullGrowth, 1.0f) : 0.0f;
        }
        // Curve lookup (a position that is negative, NaN or 2^31 and above
        // counts as 2049), held gain and output.
        float p = c.curveScale * r;
        p = (p >= 0.0f && p < 2147483648.0f) ? p : 2049.0f;
        const uint32_t k = static_cast<uint32_t>(p);
        const float f = p - static_cast<float>(k);
        const uint32_t j = k < 2048u ? k : 2048u;
        weight = c.curveWeight[j] * (1.0f - f) + c.curveWeight[j + 1] * f;
        curveGain = c.curveGain[j] * (1.0f - f) + c.curveGain[j + 1] * f;
        const float target = c.outputCap * curveGain;
        const float hold = sseMax(c.minGain * target, sseMin(held, c.maxGain * target));
        if constexpr (kWindow) {
            const float glide = c.windowRate * target + (1.0f - c.windowRate) * hold;
            held = sseMax(sseMin(sseMin(c.windowRise * hold, 1.0f), glide), c.windowFall * hold);
        } else {
            held = hold;
        }
        l.out[i] = sseMin(c.maxGain * held, c.outputCap);
    }

    // The members whose two-channel loop runs in SSE lanes: the linear cells
    // without speed limits or exponential release.
    static constexpr bool kLanes = kLinear && !kExp && !kAttackLimit && !kReleaseLimit;

    // Lanes (a, b, c, d) of a register.
    static __m128 lanes4(float a, float b, float c, float d)
    {
        return _mm_movelh_ps(_mm_unpacklo_ps(_mm_set_ss(a), _mm_set_ss(b)),
                             _mm_unpacklo_ps(_mm_set_ss(c), _mm_set_ss(d)));
    }
    // Per lane: m ? a : b.
    static __m128 laneSelect(__m128 m, __m128 a, __m128 b)
    {
        return _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, b));
    }
    // keepNegative() per lane.
    static __m128 keepNegative4(__m128 x, __m128 keep)
    {
        return laneSelect(_mm_cmplt_ps(x, _mm_setzero_ps()), _mm_mul_ps(x, keep), x);
    }
    // Entries j[0], j[1] of row0 and j[2], j[3] of row1 in the lanes of
    // `at`, the entries after them in `next`.
    static void tableLanes(const float* row0, const float* row1, const uint32_t* j, __m128& at, __m128& next)
    {
        __m128 v = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(row0 + j[0]));
        v = _mm_loadh_pi(v, reinterpret_cast<const __m64*>(row0 + j[1]));
        __m128 w = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(row1 + j[2]));
        w = _mm_loadh_pi(w, reinterpret_cast<const __m64*>(row1 + j[3]));
        at = _mm_shuffle_ps(v, w, _MM_SHUFFLE(2, 0, 2, 0));
        next = _mm_shuffle_ps(v, w, _MM_SHUFFLE(3, 1, 3, 1));
    }

    // position() for four lanes at once: lanes 0 and 1 take the constants,
    // tables and side input of c[0], lanes 2 and 3 those of c[1] (two
    // engines' stereo bands, or one band's two channels twice). Every lane
    // takes position()'s operations in the same order, the packed
    // instructions rounding as the scalar ones (the processor's reciprocal
    // and root estimates included), the branches as lane masks; the two
    // calls must agree on the depth-scaled release and the gate pull.
    // (BandGainKernelBLanes.h)
    static void spanLanes(const Constants* c, Lane* lanes, const float* const* sides, int32_t lo, int32_t hi);
    // spanLanes' two builds of one body: the VEX-encoded one (three-operand
    // forms of the same 128-bit instructions, no register copies; where the
    // processor has AVX) and the plain SSE one. The same bits either way.
    __attribute__((target("avx"))) static void
    spanLanesVex(const Constants* c, Lane* lanes, const float* const* sides, int32_t lo, int32_t hi);
    static void spanLanesSse(const Constants* c, Lane* lanes, const float* const* sides, int32_t lo,
                             int32_t hi);
    // kDepth, kPull: the depth-scaled release and the gate pull, 0 or 1, or
    // -1 for the call's own option read at run time. kInRange: every table
    // position of the call is known to lie in [0, 2^31) (positionsInRange),
    // so the chain takes it without the select to 2049.
    template <int kDepth, int kPull, bool kInRange>
    __attribute__((always_inline)) static inline void
    spanLanesBody(const Constants* c, Lane* lanes, const float* const* sides, int32_t lo, int32_t hi);
    // Whether a call without the gate pull keeps every table position
    // (curveScale x the envelope's reciprocal estimate) in [0, 2^31): each
    // lane's envelope starts at or above its level floor and the chain's
    // last step is max(envelope, floor), so the envelope never falls below
    // a floor that is a normal positive number (MAXPS gives the floor for a
    // NaN sum); its estimate then lies in [0, (1 + 1.5 x 2^-12) / floor],
    // and a finite curveScale in [0, floor x 2^30] keeps the product below
    // 2^31.
    static bool positionsInRange(const Constants* c, const Lane* lanes);
    // spanLanes on eight lanes: lanes 0-3 as spanLanes takes them with c[0]
    // and c[1], lanes 4-7 likewise with c[2], c[3] and sides[2], sides[3],
    // in the lanes of 256-bit registers where the processor has AVX (each
    // lane spanLanes' operations in the same order), else as two spanLanes
    // calls. The four calls must agree on the two options.
    static void spanEightLanes(const Constants* c, Lane* lanes, const float* const* sides, int32_t lo,
                               int32_t hi);
    __attribute__((target("avx"))) static void
    spanEightLanesVex(const Constants* c, Lane* lanes, const float* const* sides, int32_t lo, int32_t hi);
    template <int kDepth, int kPull, bool kInRange>
    __attribute__((target("avx"), always_inline)) static inline void
    spanEightLanesBody(const Constants* c, Lane* lanes, const float* const* sides, int32_t lo, int32_t hi);
    // spanLanes' positions in pieces of kPiece: the lane rows of a piece
    // before the chain (prepareLanes) and its outputs after it (spreadLanes).
    static constexpr int32_t kPiece = 128;
    // A position's lane values before the chain: the levels, the sample
    // weights, attack scale x weight, side x release scale and the side
    // input, side by side (one base address for all of them).
    struct PieceRow {
        __m128 level, weight, attack, fall, side;
    };
    // kUnitSides: both side rows are the neutral row of ones (the fall is
    // the release scale, 1 x releaseScale); kSideRead: the chain reads the
    // side input (the gate pull), else it is not stored.
    template <bool kUnitSides, bool kSideRead>
    __attribute__((always_inline)) static inline void
    prepareLanes(const float* const* level, const float* const* sampleWeight, const float* const* sides,
                 int32_t start, int32_t count, __m128 attackScale, __m128 releaseScale, PieceRow* rows);
    __attribute__((always_inline)) static inline void spreadLanes(const __m128* outRow, float* const* out,
                                                                  int32_t start, int32_t count);
    // spanLanesBody's steps: its constants, the values it carries from
    // position to position and those of one position, and for each position
    // the weighted level and gate, the drive, the gain and the curve with
    // the output.
    struct FourLaneConstants;
    struct FourLaneState;
    struct FourLaneStep;
    __attribute__((always_inline)) static inline FourLaneConstants fourLaneConstants(const Constants* c);
    __attribute__((always_inline)) static inline void
    fourLaneLevel(const FourLaneConstants& k, FourLaneState& s, __m128 x, FourLaneStep& p);
    __attribute__((always_inline)) static inline void
    fourLaneDrive(const FourLaneConstants& k, const FourLaneState& s, bool depthScaled, FourLaneStep& p);
    __attribute__((always_inline)) static inline void fourLaneGain(const FourLaneConstants& k,
                                                                   FourLaneState& s, const PieceRow& row,
                                                                   bool gatePull, const FourLaneStep& p);
    template <bool kInRange>
    __attribute__((always_inline)) static inline __m128
    fourLaneCurve(const Constants* c, const FourLaneConstants& k, FourLaneState& s, __m128 r);
    // spanEightLanesBody's steps: its constants, the values it carries from
    // position to position and those of one position, the rows of a piece,
    // and for each position the weighted level and gate, the drive, the
    // gain and the curve with the output.
    struct EightLaneConstants;
    struct EightLaneState;
    struct EightLaneStep;
    __attribute__((target("avx"), always_inline)) static inline EightLaneConstants
    eightLaneConstants(const Constants* c);
    template <bool kGatePull>
    __attribute__((target("avx"), always_inline)) static inline void
    eightLaneRows(const EightLaneConstants& k, const float* const* level, const float* const* sampleWeight,
                  const float* const* sides, bool unitSides, int32_t start, int32_t count, PieceRow* rowsLow,
                  PieceRow* rowsHigh);
    __attribute__((target("avx"), always_inline)) static inline void
    eightLaneLevel(const EightLaneConstants& k, EightLaneState& s, __m256 x, EightLaneStep& p);
    template <bool kDepthScaled>
    __attribute__((target("avx"), always_inline)) static inline void
    eightLaneDrive(const EightLaneConstants& k, const EightLaneState& s, EightLaneStep& p);
    template <bool kGatePull>
    __attribute__((target("avx"), always_inline)) static inline void
    eightLaneGain(const EightLaneConstants& k, EightLaneState& s, const PieceRow& low, const PieceRow& high,
                  const EightLaneStep& p);
    template <bool kInRange>
    __attribute__((target("avx"), always_inline)) static inline __m256
    eightLaneCurve(const Constants* c, const EightLaneConstants& k, EightLaneState& s, __m256 r);

    // Two channels of one call in lanes 0 and 1 (repeated in 2 and 3).
    static void spanPair(const Constants& c, Lane* lanes, const float* side, int32_t lo, int32_t hi)
    {
        const Constants twice[2] = {c, c};
        Lane four[4] = {lanes[0], lanes[1], lanes[0], lanes[1]};
        const float* sides[2] = {side, side};
        spanLanes(twice, four, sides, lo, hi);
        lanes[0] = four[0];
        lanes[1] = four[1];
    }

    // Positions [lo, hi) of N channels in lockstep: their chains of
    // dependent arithmetic overlap.
    template <int32_t N>
    static void span(const Constants& constantsOfCall, Lane* lanes, const float* side, int32_t lo, int32_t hi)
    {
        if constexpr (N == 2 && kLanes) {
            spanPair(constantsOfCall, lanes, side, lo, hi);
            return;
        }
        const Constants c = constantsOfCall;
        Lane local[N];
        for (int32_t n = 0; n < N; ++n) local[n] = lanes[n];
        for (int32_t i = lo; i < hi; ++i)
            for (int32_t n = 0; n < N; ++n) position(c, local[n], side, i);
        for (int32_t n = 0; n < N; ++n) lanes[n] = local[n];
    }

    // The commit of N channels' lanes at the commit position.
    template <int32_t N>
    static void commitLanes(AgcEngine& e, const Constants& c, const Lane* lanes, const int32_t* channels,
                            const float* side, int32_t band)
    {
        const int32_t w = e.geometry.commitPos;
        for (int32_t n = 0; n < N; ++n) {
            const int32_t ch = channels[n];
            std::copy(lanes[n].slots, lanes[n].slots + kDesignBSlots, e.bandState.committedState[band][ch]);
            e.bandState.gainState[band][ch] = lanes[n].gain;
            float unity = side[w - 1];
            if constexpr (K.gate) unity *= gateOpening(c, lanes[n].slots[kGateLevelAvg]);
            e.bandState.unityFactor[band][ch] = unity;
        }
    }

    // The save of N channels' lanes at the end of a call ending at b.
    template <int32_t N>
    static void saveLanes(AgcEngine& e, const Lane* lanes, const int32_t* channels, int32_t b, int32_t band)
    {
        for (int32_t n = 0; n < N; ++n) {
            const int32_t ch = channels[n];
            if (b > 0)
                std::copy(lanes[n].slots, lanes[n].slots + kDesignBSlots, e.bandState.endState[band][ch]);
            e.bandState.gainStateEnd[band][ch] = lanes[n].gain;
        }
    }

    // The frame of a call: the start at the saved state, the split at the
    // commit position, the commit and the save.
    template <int32_t N>
    static void frame(AgcEngine& e, const Constants& c, Lane* lanes, const int32_t* channels,
                      const float* side, int32_t a, int32_t b, int32_t band)
    {
        const int32_t w = e.geometry.commitPos;
        if (a < w && w < b) {
            span<N>(c, lanes, side, a, w);
            commitLanes<N>(e, c, lanes, channels, side, band);
            span<N>(c, lanes, side, w, b);
        } else {
            span<N>(c, lanes, side, a, b);
            if (w == b && w > 0) commitLanes<N>(e, c, lanes, channels, side, band);
        }
        saveLanes<N>(e, lanes, channels, b, band);
    }

    // Each channel's lane at the call's start: its saved state and envelope.
    template <int32_t N>
    static void loadLanes(const AgcEngine& e, const Constants& c, Lane* lanes, const float* levels,
                          const int32_t* channels, int32_t a, int32_t band)
    {
        float* gains = e.scratch.bandGainBuffers[band];
        for (int32_t n = 0; n < N; ++n) {
            const int32_t ch = channels[n];
            Lane& l = lanes[n];
            const float* record = a == 0 ? e.bandState.committedState[band][ch]
                                         : e.bandState.endState[band][ch];
            std::copy(record, record + kDesignBSlots, l.slots);
            // A saved envelope that is NaN or not strictly inside (-4e27,
            // 4e27) starts at max(4096, levelFloor).
            const float saved = a == 0 ? e.bandState.gainState[band][ch] : e.bandState.gainStateEnd[band][ch];
            if (!(saved > -4e27f && saved < 4e27f))
                l.gain = sseMax(4096.0f, c.levelFloor);
            else if (a == 0)
                l.gain = sseMax(sseMax(saved, c.levelFloor), -3.9e27f);
            else
                l.gain = sseMax(saved, -3.9e27f);
            l.level = levels + ch * AgcEngine::kRow;
            l.out = gains + ch * AgcEngine::kRow;
        }
    }

    // Loads each channel's state and runs the loop.
    template <int32_t N>
    static void runChannels(AgcEngine& e, const float* levels, const int32_t* channels, const float* side,
                            int32_t a, int32_t b, float speed, int32_t band, int32_t index)
    {
        if (!e.scratch.bandGainBuffers[band] || a > b) return;
        const Constants c = constants(e, band, index, speed);
        Lane lanes[N];
        loadLanes<N>(e, c, lanes, levels, channels, a, band);
        frame<N>(e, c, lanes, channels, side, a, b, band);
    }

    // The stereo bands of two to four engines (the same member, band and
    // positions) as the lanes of one stream, with the results of a runPair
    // call on each: two engines in four lanes (spanLanes), three or four in
    // eight (spanEightLanes; a third engine's lanes repeated in the last
    // two). False, with nothing done, when the member has no lane form, a
    // band has no gain buffer, or the calls differ in their commit
    // position, depth-scaled release or gate pull.
    static bool runEngines(AgcEngine* const* engines, const float* const* levels, const float* const* sides,
                           int32_t count, int32_t a, int32_t b, float speed, int32_t band, int32_t index)
    {
        if constexpr (!kLanes) {
            return false;
        } else {
            if (count < 2 || count > 4) return false;
            const int32_t w = engines[0]->geometry.commitPos;
            for (int32_t n = 0; n < count; ++n)
                if (!engines[n]->scratch.bandGainBuffers[band] || engines[n]->geometry.commitPos != w)
                    return false;
            if (a > b) return true;
            Constants c[4];
            for (int32_t n = 0; n < count; ++n) {
                c[n] = constants(*engines[n], band, index, speed);
                if (c[n].depthScaled != c[0].depthScaled || c[n].gatePull != c[0].gatePull) return false;
            }
            const int32_t channels[2] = {0, 1};
            Lane lanes[8];
            const float* laneSides[4];
            for (int32_t n = 0; n < count; ++n) {
                loadLanes<2>(*engines[n], c[n], lanes + 2 * n, levels[n], channels, a, band);
                laneSides[n] = sides[n];
            }
            if (count == 3) {
                c[3] = c[2];
                lanes[6] = lanes[4];
                lanes[7] = lanes[5];
                laneSides[3] = laneSides[2];
            }
            auto span = [&](int32_t from, int32_t to) {
                if (count == 2)
                    spanLanes(c, lanes, laneSides, from, to);
                else
                    spanEightLanes(c, lanes, laneSides, from, to);
            };
            auto commit = [&]() {
                for (int32_t n = 0; n < count; ++n)
                    commitLanes<2>(*engines[n], c[n], lanes + 2 * n, channels, sides[n], band);
            };
            if (a < w && w < b) {
                span(a, w);
                commit();
                span(w, b);
            } else {
                span(a, b);
                if (w == b && w > 0) commit();
            }
            for (int32_t n = 0; n < count; ++n) saveLanes<2>(*engines[n], lanes + 2 * n, channels, b, band);
            return true;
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
    static void runPair(AgcEngine& e, const float* levels, const float* side, int32_t a, int32_t b,
                        float speed, int32_t band, int32_t index)
    {
        const int32_t channels[2] = {0, 1};
        runChannels<2>(e, levels, channels, side, a, b, speed, band, index);
    }
};

}  // namespace velorin

#include "dynamics/kernels/BandGainKernelBLanes.h"
