// The design-A band gain loop, one template for every member: the adaptive
// whole-band AGC of band 0. For one channel it walks the decimated positions
// of a segment, moves a detector gain towards the threshold gain, two
// tracking gains and a ceiling gain after it in the power domain, and a main
// gain with an attack branch (held back by the attack margin, sped up by the
// dip statistics and the overload measure) and a release branch (sped up by
// fluctuation, opened by the input gate and the probe gate). The output gain
// follows the main gain inside a window of ratio r and indexes the gain
// curve table; the value read there is written for the position.
//
// The family decides the ratio powers, whether there is a detector gain (a
// family without one keeps it at 1 and stores 1 once a position ran),
// which row the level bound and the fall cut read (the level row or the
// second detector row) and whether the adaptive gain ceiling caps the main
// gain between the main gain and the output gain.
//
// The family, overload variant, attack window and move to target are
// compile-time branches; the release window and progressive release are
// run-time switches of the call. State is loaded from the committed copy
// (start 0) or the end copy, committed with the meters at the commit
// position and saved at the end; the four averages of each kind are one
// four-lane vector. The caller (AgcEngine::runKernelsA) has cleaned the
// record it loads.
#pragma once

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "dsp/SseMath.h"
#include "dynamics/AgcEngine.h"
#include "dynamics/kernels/DesignAKeys.h"
#include "dynamics/kernels/KernelMath.h"

namespace velorin {

// Indices of the design-A state record of band 0.
enum DesignAState : int32_t {
    kReleaseWeight = 10,
    kDriftRamp = 11,
    kDetectorGain = 12,
    kMainGain = 13,
    kOutputGain = 14,
    kHoldGain = 15,
    kTrackGain = 16,
    kCeilingGain = 17,
    kLevelAvg = 20,
    kPowerAvg = 24,
    kPowerAvg2 = 28,
    kPowerSqAvg = 32,
    kDeviationAvg = 36,
    kSteadiness = 40,
    kCarried = 41,
    kGateFloor = 42,
    kGainPeak = 43,
    kDipFloor = 44,
    kDipAvg = 45,
    kDipRatio = 46,
    kDipRatioAvg = 47,
    kAttackMargin = 48,
    kPeakGain = 49,
    kPeakGainAvg = 50,
    kTrackRatioAvg = 51,
};

// The curve table read at pos (0 .. kneeSpan): entries j and j + 1 with j
// the integer part, at most 2047, so that pos 2048 reads entry 2048.
inline float curveAt(const float* table, float pos)
{
    const int32_t j = static_cast<int32_t>(sseMin(sseMax(pos, 0.0f), 2047.0f));
    const float jf = static_cast<float>(j);
    return (1.0f - pos + jf) * table[j] + (pos - jf) * table[j + 1];
}

// The adaptive gain ceiling's factor from the ratio of its two followers:
// 4 at 1, falling by 0.5 per unit to 1 at 7 and beyond (and for 0 / 0).
inline float ceilingFactor(float rho)
{
    return rho <= 7.0f ? 4.0f - (rho - 1.0f) * 0.5f : 1.0f;
}

// One step of the ceiling's followers of the threshold gain t (taken at
// most 1): gain follows every fall at once and rises by at most
// 7.5 % x z2 a step; avg averages it at 3.75 % x z2, held between gain and
// 12 x gain. Returns the ceiling factor.
inline float followCeiling(float& gain, float& avg, float t, float z2)
{
    t = t < 1.0f ? t : 1.0f;
    const float u = (z2 * 0.075f + 1.0f) * gain;
    const float c = t < u ? t : u;
    const float a = 0.0375f * z2;
    float m = a * c + (1.0f - a) * avg;
    m = m > c ? m : c;
    avg = 12.0f * c < m ? 12.0f * c : m;
    gain = c;
    return ceilingFactor(avg / c);
}

// A main gain C above factor x v is capped: unchanged just above it, then a
// knee falling back to factor x v at 1.4142 times it, and factor x v above.
inline float capByCeiling(float C, float factor, float v)
{
    float cap = factor * v;
    if (C > cap) {
        const float kappa = C / cap;
        if (kappa <= 1.4142f) cap = (factor + 1.4142f - kappa) * v;
        C = C < cap ? C : cap;
    }
    return C;
}

// The run-time switches of a call.
struct LoopSwitchesA {
    bool releaseU = false;     // U-shaped release window
    bool progressive = false;  // release increments scaled by (1 - mainGain)
};

template <KeyA K, class Math = ApproxKernelMath>
struct BandGainKernelA {
    static constexpr FamilyTraitsA kTraits = traitsOf(K.family);
    static constexpr bool kDirect = !kTraits.squared;
    static constexpr bool kDetector = kTraits.detector;
    static constexpr bool kSecondRow = kTraits.secondRow;
    static constexpr bool kCeiling = kTraits.ceiling;
    static constexpr bool kLevelTest = K.overload == OverloadA::Level;
    static constexpr bool kPeakTest = K.overload == OverloadA::Peak;

    // The values of one call.
    struct Call {
        float g, invG, r, invR, windowSlope, ceilingCoef, kSecond;
        float invProbeWidth, invGateWidth, invLowWidth, tableScale;
        float attackRate, releaseRate, releaseWeightRise;
        float dynamicSpeedup, denseMinus1, denseFactor, denseSq, softGate;
        float freeze, gateLow, gateFloorRise, gateFloorReset, lowLow, lowBoostMinus1;
        float stopPos, overloadOffset, overloadAttack, gapFiller, trackFloor;
        float expRelease, oneMinusExp, levelAdjust, steadinessRise;
        float slowDecay, dipRise, dipAvgCoef, ratioDecay, ratioAvgCoef;
        float centreBase, oneMinusCentre, centreCut, coupling;
        float driftTarget, invDriftTarget, driftSpeed, driftMaxStep, driftRampRise;
        int32_t decimation, shift;
        bool releaseU, progressive;
        __m128 c, oneMinusC, mix, oneMinusMix;
        const float* levels;
        const float* aux;
        const float* side;
        const float* weighting;
        const float* curve;
        float* out;
    };

    // The record as the loop carries it.
    struct State {
        float releaseWeight, ramp, v, N, D, B, M, E;
        __m128 levelAvg, powerAvg, powerAvg2, powerSqAvg, deviationAvg;
        float steadiness, carried, gateFloor, gainPeak, dipFloor, dipAvg, dipRatio, dipRatioAvg, attackMargin;
        float peakGain, peakGainAvg, trackRatioAvg;
        // Values of the last position, for the commit.
        float a, gate, p;
        float overloadSum;
    };

    // The record's scalar fields and vectors as the loop carries them.
    struct ScalarField {
        int32_t index;
        float State::*field;
    };
    static constexpr ScalarField kScalars[] = {
        {kReleaseWeight, &State::releaseWeight},
        {kDriftRamp, &State::ramp},
        {kDetectorGain, &State::v},
        {kMainGain, &State::N},
        {kOutputGain, &State::D},
        {kHoldGain, &State::B},
        {kTrackGain, &State::M},
        {kCeilingGain, &State::E},
        {kSteadiness, &State::steadiness},
        {kCarried, &State::carried},
        {kGateFloor, &State::gateFloor},
        {kGainPeak, &State::gainPeak},
        {kDipFloor, &State::dipFloor},
        {kDipAvg, &State::dipAvg},
        {kDipRatio, &State::dipRatio},
        {kDipRatioAvg, &State::dipRatioAvg},
        {kAttackMargin, &State::attackMargin},
        {kPeakGain, &State::peakGain},
        {kPeakGainAvg, &State::peakGainAvg},
        {kTrackRatioAvg, &State::trackRatioAvg},
    };
    struct VectorField {
        int32_t index;
        __m128 State::*field;
    };
    static constexpr VectorField kVectors[] = {
        {kLevelAvg, &State::levelAvg},         {kPowerAvg, &State::powerAvg},
        {kPowerAvg2, &State::powerAvg2},       {kPowerSqAvg, &State::powerSqAvg},
        {kDeviationAvg, &State::deviationAvg},
    };

    static void load(State& s, const float* r)
    {
        for (const ScalarField& f : kScalars) s.*f.field = r[f.index];
        for (const VectorField& f : kVectors) s.*f.field = _mm_loadu_ps(r + f.index);
        s.dipRatio = sseMax(s.dipRatio, 1e-6f);
        s.dipRatioAvg = sseMax(s.dipRatioAvg, 1e-6f);
        s.a = s.gate = s.p = 0.0f;
        s.overloadSum = 0.0f;
    }

    static void save(const State& s, float* r)
    {
        for (const ScalarField& f : kScalars) r[f.index] = s.*f.field;
        for (const VectorField& f : kVectors) _mm_storeu_ps(r + f.index, s.*f.field);
    }

    static Call setUp(const AgcEngine& e, const float* levels, int32_t channel, const float* side,
                      LoopSwitchesA sw)
    {
        const AgcEngine::KernelBlock& kb = e.kernel;
        Call k;
        k.releaseU = sw.releaseU;
        k.progressive = sw.progressive;
        k.r = e.bandCoef.windowRatio[0];
        k.invR = 1.0f / k.r;
        k.g = k.invR * e.bandCoef.bandThreshold[0];
        k.invG = 1.0f / k.g;
        k.windowSlope = k.r >= 1.00001f ? 1.0f / (k.r - 1.0f) : 100000.0f;
        k.ceilingCoef = kb.levelAdjustCoef <= 0.5f ? 2.0f * kb.levelAdjustCoef : 1.0f;
        k.kSecond = static_cast<float>(e.decimator.decimation) / e.sampleRate();
        k.invProbeWidth = 1.0f / (kb.dynGateSlowLevel - kb.dynGateFreezeLevel);
        k.invGateWidth = 1.0f / (kb.gateHigh - kb.gateLow);
        k.invLowWidth = 1.0f / (kb.lowLevelHigh - kb.lowLevelLow);
        k.tableScale = e.coef.kneeSpan * k.r;
        k.attackRate = e.bandCoef.attackRate[0];
        k.releaseRate = e.bandCoef.releaseRate[0];
        k.releaseWeightRise = e.bandCoef.releaseWeightRise[0];
        k.dynamicSpeedup = kb.dynamicReleaseSpeedup;
        k.denseMinus1 = kb.denseBoostMinus1;
        k.denseFactor = kb.denseBoostMinus1 + 1.0f;
        k.denseSq = kb.denseBoostSq;
        k.softGate = kb.softGateLevel;
        k.freeze = kb.dynGateFreezeLevel;
        k.gateLow = kb.gateLow;
        k.gateFloorRise = e.coef.gateFloorRise;
        k.gateFloorReset = e.coef.gateFloorReset;
        k.lowLow = kb.lowLevelLow;
        k.lowBoostMinus1 = kb.lowLevelBoost - 1.0f;
        k.stopPos = kb.thresholdStopPos;
        k.overloadOffset = kb.vavazadoruvoOffset;
        k.overloadAttack = kb.vavazadoruvoAttack;
        k.gapFiller = e.settings->gapFillerBoost;
        k.trackFloor = e.settings->trackFloor;
        k.expRelease = kb.exponentialRelease;
        k.oneMinusExp = 1.0f - kb.exponentialRelease;
        k.levelAdjust = kb.levelAdjustCoef;
        k.steadinessRise = kb.steadinessRise;
        k.slowDecay = kb.slowDecay;
        k.dipRise = kb.dipRise;
        k.dipAvgCoef = kb.dipAvgCoef;
        k.ratioDecay = kb.ratioDecay;
        k.ratioAvgCoef = kb.ratioAvgCoef;
        k.centreBase = kb.windowCenterBase;
        k.oneMinusCentre = 1.0f - kb.windowCenterBase;
        k.centreCut = kb.windowCenterCut;
        k.coupling = e.bandCoupling[channel];
        k.driftTarget = kb.gateDriftTarget;
        k.invDriftTarget = 1.0f / kb.gateDriftTarget;
        k.driftSpeed = e.coef.gateDriftSpeed;
        k.driftMaxStep = e.coef.gateDriftMaxStep;
        k.driftRampRise = e.coef.gateDriftRampRise;
        k.decimation = e.decimator.decimation;
        k.shift = e.decimator.decimationShift;
        k.c = _mm_loadu_ps(kb.transitionAvgCoef);
        k.oneMinusC = _mm_sub_ps(_mm_set1_ps(1.0f), k.c);
        k.mix = _mm_set1_ps(kb.fastNewSongMix);
        k.oneMinusMix = _mm_set1_ps(1.0f - kb.fastNewSongMix);
        k.levels = levels + channel * AgcEngine::kRow;
        // Without the RMS window the second detector row is not written: the
        // peak test, the level bound and the fall cut then read the detector
        // row itself.
        k.aux = (e.tables.rmsWindowActive && e.scratch.auxLevels)
                    ? e.scratch.auxLevels + channel * AgcEngine::kRow
                    : k.levels;
        k.side = side;
        k.weighting = e.tables.weightingTable;
        k.curve = e.tables.curveTable;
        k.out = e.scratch.bandGainBuffers[0] + channel * AgcEngine::kRow;
        return k;
    }

    // One root of the tracking: 1 / sqrt(sum) in double precision.
    static float inverseRoot(float sum)
    {
        return static_cast<float>(1.0 / std::sqrt(static_cast<double>(sum)));
    }

    // The values of one position that its steps hand on.
    struct Position {
        float x, N, D, E, M, B;
        float e, f, p, pl;
        __m128 xv, inv;
        float gr, gate, phi2, ew;
        float a, relMul, progressive, gateShare, v;
        float S, dipShare, C, w, Dn;
    };

    // 1. Required gain. 2. Step factor against the ceiling.
    [[gnu::always_inline]] static inline void requiredGain(const Call& k, const State& s, int32_t i,
                                                           Position& P)
    {
        P.x = k.levels[i];
        P.N = s.N;
        P.D = s.D;
        P.E = s.E;
        P.M = s.M;
        P.B = s.B;
        const float x = P.x, E = P.E, B = P.B;
        const float e = x >= k.g ? k.g / x : 1.0f;
        float f = 1.0f;
        if (E > e) {
            const float q = e / E;
            if (!(q > 0.8912656f)) {
                f = 1.122f * q;
                if (q <= 0.70711356f) f *= 1.4142f * q;
            }
        } else if (e > 2.0f * E) {
            f = 2.0f * E / sseMax(e, 2.0f * B);
        }
        P.e = e;
        P.f = f;
    }

    // 3. Level averages. 4, 5. Probe gain and level. 6. Power averages.
    // 7. Spread.
    [[gnu::always_inline]] static inline void levelsAndSpread(const Call& k, State& s, Position& P)
    {
        const float x = P.x, E = P.E, M = P.M, B = P.B, f = P.f;
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 xv = _mm_set1_ps(x);
        s.levelAvg = _mm_add_ps(_mm_mul_ps(k.c, xv), _mm_mul_ps(k.oneMinusC, s.levelAvg));
        float y = M + k.gapFiller * (B - M);
        y = sseMin(y, E);
        y = sseMax(y, M);
        const float p = f * y + (1.0f - f) * M;
        const float pl = p * (x * k.invG);
        const __m128 x2 = _mm_set1_ps(x * x);
        s.powerAvg = _mm_add_ps(_mm_mul_ps(k.c, x2), _mm_mul_ps(k.oneMinusC, s.powerAvg));
        s.powerAvg2 = _mm_add_ps(_mm_mul_ps(k.c, s.powerAvg), _mm_mul_ps(k.oneMinusC, s.powerAvg2));
        s.powerSqAvg = _mm_add_ps(_mm_mul_ps(k.c, _mm_mul_ps(s.powerAvg, s.powerAvg)),
                                  _mm_mul_ps(k.oneMinusC, s.powerSqAvg));
        const __m128 spread = _mm_max_ps(
            _mm_add_ps(_mm_mul_ps(k.mix, Math::sqrt4(s.powerSqAvg)), _mm_mul_ps(k.oneMinusMix, s.powerAvg2)),
            one);
        const __m128 rho = Math::rcp4(spread);
        P.inv = _mm_sub_ps(_mm_add_ps(rho, rho), _mm_mul_ps(spread, _mm_mul_ps(rho, rho)));
        P.xv = xv;
        P.p = p;
        P.pl = pl;
    }

    // 8-10. Gate ramp, probe ramp, gate. 11. Deviation averages.
    // 12. Steadiness. 13. Fluctuation.
    [[gnu::always_inline]] static inline void gateAndFluctuation(const Call& k, State& s, int32_t i,
                                                                 Position& P)
    {
        const float x = P.x, pl = P.pl;
        const float gr = sseMax((x * k.invG - k.gateLow) * k.invGateWidth, 0.0f) * k.side[i << k.shift];
        const float floorShare = sseMax(s.gateFloor, 0.0f);
        const float pr = sseMax(sseMin((pl - k.freeze) * k.invProbeWidth, 1.0f), 0.0f) * (1.0f - floorShare) +
                         floorShare;
        float gate = gr <= pr ? gr : pr;
        gate = sseMax(sseMin(gate, 1.0f), 0.0f);
        const __m128 dev = _mm_mul_ps(_mm_sub_ps(P.xv, Math::sqrt4(s.powerAvg)), _mm_set1_ps(gate));
        s.deviationAvg = _mm_add_ps(_mm_mul_ps(k.c, _mm_mul_ps(dev, dev)),
                                    _mm_mul_ps(k.oneMinusC, s.deviationAvg));
        alignas(16) float var[4];
        alignas(16) float avg2[4];
        alignas(16) float lvl[4];
        _mm_store_ps(var, _mm_mul_ps(P.inv, s.deviationAvg));
        _mm_store_ps(avg2, s.powerAvg2);
        _mm_store_ps(lvl, s.levelAvg);
        const float lo = sseMin(lvl[0], lvl[3]) + 1.0f;
        const float hi = sseMax(lvl[0], lvl[3]) + 1.0f;
        s.steadiness = sseMin(lo / hi, s.steadiness + k.steadinessRise);
        float phi = sseMin(sseMin(3.0f * var[0], 1.6666666f * var[1]), var[2]);
        const float st2 = s.steadiness * s.steadiness;
        if ((avg2[0] > 1.05f * avg2[1] || avg2[1] > 1.1f * avg2[2] || avg2[2] > 1.2f * avg2[3]) &&
            st2 <= 0.2f)
            phi = phi * 5.0f * st2;
        P.gr = gr;
        P.gate = gate;
        P.phi2 = phi * phi;
    }

    // 16. Slow update of the dip statistics, every 16 input samples.
    [[gnu::always_inline]] static inline void slowUpdate(const Call& k, State& s,
                                                         AgcEngine::DesignAChannel& ch, float N)
    {
        ch.slowCounter &= 15;
        const float dip = ch.dipMin / s.gainPeak;
        s.dipRatioAvg = k.ratioAvgCoef * s.dipRatio + (1.0f - k.ratioAvgCoef) * s.dipRatioAvg;
        const float K2 = sseMax(s.dipAvg / dip, s.dipRatio * k.ratioDecay);
        s.gainPeak = sseMax(s.gainPeak * k.slowDecay, N);
        s.dipAvg = k.dipAvgCoef * s.dipFloor + (1.0f - k.dipAvgCoef) * s.dipAvg;
        s.dipFloor = sseMin(dip, s.dipFloor * k.dipRise);
        const float eightOverK = 8.0f / K2;
        const float yb = eightOverK <= 1.0f ? (1.0f - eightOverK) * 0.0625f : 0.0f;
        const float spreadRatio = K2 / s.dipRatioAvg;
        if (spreadRatio >= 2.0f) {
            const float z = (spreadRatio - 2.0f) * yb + 1.0f;
            ch.dipBoost = 1.0f - 1.0f / z;
            ch.attackWindowSlope = z * k.windowSlope;
        } else {
            ch.dipBoost = 0.0f;
            ch.attackWindowSlope = k.windowSlope;
        }
        ch.dipMin = 1.0f;
        s.dipRatio = K2;
    }

    // 17. Low level.
    [[gnu::always_inline]] static inline void lowLevel(const Call& k, Position& P)
    {
        P.a = 1.0f - sseMax(sseMin((P.pl - k.lowLow) * k.invLowWidth, 1.0f), 0.0f);
        P.relMul = (sseMin(k.coupling, P.a) * k.lowBoostMinus1 + 1.0f) * k.releaseRate;
        P.progressive = k.progressive ? 1.0f - P.N : 1.0f;
        P.gateShare = sseMax(sseMin(P.gr, 1.0f), 0.0f);
    }

    // 15, 18. Threshold gain and detector gain (1 in the families without
    // one); with the move to target, the hold and tracking gains drift.
    [[gnu::always_inline]] static inline void detectorGain(const Call& k, const State& s, Position& P)
    {
        const float x = P.x;
        float v = kDetector ? s.v : 1.0f;
        if constexpr (kDetector) {
            float B = P.B, M = P.M;
            const float t = sseMin(k.g / sseMax(0.0625f * k.g, x), 16.0f);
            const float pull = (1.0f - P.gateShare) * k.driftSpeed;
            if (t < v) {
                const float z = v / t;
                float u = kDirect ? z * k.attackRate * 0.5f : z * z * k.attackRate * 0.25f;
                if (z > k.overloadOffset) u *= k.overloadAttack;
                v = v / (sseMin(u, 1.0f) + 1.0f);
            } else {
                const float u = P.relMul * 10.0f * (k.dynamicSpeedup * P.phi2 + 1.0f) * P.gate *
                                P.progressive;
                v = sseMin(u * k.expRelease + (k.oneMinusExp * u + 1.0f) * v, sseMin(t, 16.0f));
                if constexpr (K.drift) {
                    B += sseMax(sseMin(pull * (k.driftTarget - B) * k.invDriftTarget, k.driftMaxStep * B),
                                -k.driftMaxStep * B) *
                         s.ramp;
                    M += sseMax(sseMin(pull * (k.driftTarget - M) * k.invDriftTarget, k.driftMaxStep * M),
                                -k.driftMaxStep * M) *
                         s.ramp;
                }
            }
            P.B = B;
            P.M = M;
        }
        P.v = v;
    }

    // 20. Main gain, attack branch: held back by the attack margin, sped up
    // by the dip statistics and the overload measure.
    template <bool Count>
    [[gnu::always_inline]] static inline void
    attackGain(const Call& k, State& s, const AgcEngine::DesignAChannel& ch, int32_t i, Position& P)
    {
        const float N = P.N, D = P.D, ew = P.ew, S = P.S;
        const float boost = (P.dipShare * ch.dipBoost + 1.0f) * k.attackRate;
        const float ratio = N / ew;
        float R2 = 0.0f;
        float b;
        if constexpr (kDirect) {
            b = boost * 0.5f * ratio;
        } else {
            R2 = ratio * ratio * 0.25f;
            b = boost * R2;
        }
        if constexpr (kPeakTest) {
            const float ov = sseMax(k.aux[i] * D / N, k.g) * k.invG * N;
            if (ov > k.overloadOffset) {
                const float o2 = ov * ov * 0.25f / R2;
                if constexpr (Count) s.overloadSum += o2;
                b = b * o2 * k.overloadAttack;
            }
        } else if constexpr (kLevelTest) {
            if (ratio > k.overloadOffset) {
                b = b * k.overloadAttack;
                if constexpr (Count) s.overloadSum += 1.0f;
            }
        }
        const float U = N / (sseMin(b, 1.0f) * k.weighting[i] + 1.0f);
        P.w = sseMax(sseMin(k.oneMinusCentre * ch.attackWindowSlope * (D / N - 1.0f) + k.centreBase, 1.0f),
                     0.0f);
        const float sp = U / S;
        float h = sseMax(k.denseSq - sp, 0.0f) * 0.44052863f / sp;
        const float hd = std::fabs(h - 0.4f);
        if (hd <= 0.36f) h = h * (hd * 0.5f + 0.82f);
        const float m0 = sp <= 1.7071135f ? (1.0f - (sp - 1.0f) * 1.4142f) * k.attackRate : 0.0f;
        s.releaseWeight = 0.0f;
        P.C = sseMax(U, k.stopPos);
        float am = sseMax((N - U) / U, m0) + s.attackMargin;
        am = sseMin(am, h);
        am = sseMax(am, s.attackMargin);
        s.attackMargin = sseMin(am, k.denseMinus1);
        s.gateFloor = k.gateFloorReset;
    }

    // 20. Main gain, release branch: sped up by fluctuation, opened by the
    // input gate and the probe gate.
    [[gnu::always_inline]] static inline void releaseGain(const Call& k, State& s, Position& P)
    {
        const float N = P.N, D = P.D, M = P.M, p = P.p, gate = P.gate, relMul = P.relMul;
        s.gateFloor = sseMin(s.gateFloor + k.gateFloorRise, 1.0f);
        const float pm = p / M;
        const float wr = sseMax((k.dynamicSpeedup * P.phi2 + 1.0f) / (pm * pm), 1.0f);
        float inc;
        if constexpr (kDirect) {
            s.releaseWeight = sseMin(s.releaseWeight + k.releaseWeightRise, 1.0f);
            inc = relMul * wr * s.releaseWeight * gate;
        } else {
            const float pn = p / N;
            const float P2 = pn * pn;
            s.releaseWeight = sseMin(k.releaseWeightRise * P2 + s.releaseWeight, 1.0f);
            inc = P2 <= 1.0f ? P2 * relMul * wr * s.releaseWeight * gate
                             : ((P2 - 1.0f) + gate) * relMul * wr * s.releaseWeight;
        }
        inc *= P.progressive;
        float C = sseMin(sseMin(P.S, 1.0f), inc * k.expRelease + (k.oneMinusExp * inc + 1.0f) * N);
        P.w = sseMax(sseMin((N / D - 1.0f) * k.windowSlope, 1.0f) * k.oneMinusCentre + k.centreBase, 0.0f);
        s.attackMargin = sseMax(s.attackMargin - (C - N) / C, 0.0f);
        if constexpr (K.drift) {
            const float gr = P.gr;
            C += sseMax(sseMin((1.0f - P.gateShare) * (k.driftTarget - C) * k.driftSpeed * k.invDriftTarget,
                               k.driftMaxStep * C),
                        -k.driftMaxStep * C) *
                 s.ramp;
            s.ramp = gr >= 0.99f ? 0.0f : sseMin(s.ramp + k.driftRampRise * (1.0f - gr), 1.0f);
        }
        P.C = C;
    }

    // 21. Output gain inside the window. 22. Output value.
    [[gnu::always_inline]] static inline void outputGain(const Call& k, int32_t i, Position& P)
    {
        const float D = P.D, N = P.N, C = P.C, w = P.w;
        const float dD = (D / N) * (C - N);
        float F;
        if (w * dD < 0.0f) {
            if constexpr (K.attack == AttackWindowA::None) {
                F = 1.0f;
            } else {
                F = K.attack == AttackWindowA::U ? w * w : w;
                const float z = kSecondRow ? k.aux[i] : P.x;
                const float ez = kSecondRow ? (z >= k.g ? k.g / z : 1.0f) : P.e;
                if (D < ez * k.denseFactor && dD < 0.0f) F = sseMax(F - k.centreCut, 0.0f);
            }
        } else {
            F = k.releaseU ? w * w : w;
        }
        float Dn = D + dD * F;
        Dn = sseMax(Dn, C * k.invR);
        Dn = sseMin(Dn, sseMin(k.r * C, k.invR));
        k.out[i] = curveAt(k.curve, k.tableScale * Dn);
        P.Dn = Dn;
    }

    // 23. Tracking, and the position's gains into the record.
    [[gnu::always_inline]] static inline void trackAndStore(const Call& k, State& s, const Position& P)
    {
        const float M = P.M, B = P.B, E = P.E, v = P.v, gate = P.gate;
        const float q1 = sseMin(M / (k.softGate * v), 1.0f);
        s.trackRatioAvg = k.kSecond * q1 + (1.0f - k.kSecond) * s.trackRatioAvg;
        const float w1b = sseMax((1.0f - s.trackRatioAvg) * k.trackFloor, q1);
        const float w1 = w1b * w1b * k.levelAdjust * gate;
        const float w2b = sseMin(B / (k.softGate * v), 1.0f);
        const float w2 = w2b * w2b * k.levelAdjust * gate;
        const float hm = sseMax(0.5f * M, v);
        const float Bn = sseMax(inverseRoot((1.0f - w2) / (B * B) + w2 / (hm * hm)), k.stopPos);
        s.E = E * (1.0f - k.ceilingCoef) + k.ceilingCoef * Bn;
        s.M = sseMax(inverseRoot((1.0f - w1) / (M * M) + w1 / (v * v)), k.stopPos);
        s.B = Bn;
        s.v = v;
        s.N = P.C;
        s.D = P.Dn;
        s.a = P.a;
        s.gate = gate;
        s.p = P.p;
    }

    // The positions [from, to); Count: overloads are summed (before the commit).
    template <bool Count>
    static void segment(const Call& k, State& s, AgcEngine::DesignAChannel& ch, int32_t from, int32_t to)
    {
        for (int32_t i = from; i < to; ++i) {
            Position P;
            requiredGain(k, s, i, P);
            levelsAndSpread(k, s, P);
            gateAndFluctuation(k, s, i, P);
            // 14. Window-adjusted requirement.
            ch.slowCounter += k.decimation;
            const float xb = kSecondRow ? k.aux[i] : P.x;
            P.ew = k.g / sseMax(xb * P.D / P.N, k.g);
            ch.dipMin = sseMin(ch.dipMin, P.ew);
            if (ch.slowCounter > 15) slowUpdate(k, s, ch, P.N);
            lowLevel(k, P);
            detectorGain(k, s, P);
            // 19. Attack limit.
            P.S = (s.attackMargin + 1.0f) * P.ew;
            const float ewOverN = P.ew / P.N;
            P.dipShare = ewOverN <= 1.0f ? sseMin(1.0f - ewOverN, 1.0f) : 0.0f;
            if (P.N > P.S)
                attackGain<Count>(k, s, ch, i, P);
            else
                releaseGain(k, s, P);
            // The adaptive gain ceiling, from the threshold gain of the level.
            if constexpr (kCeiling) {
                const float factor = followCeiling(s.peakGain, s.peakGainAvg, k.g / P.x, P.relMul);
                P.C = capByCeiling(P.C, factor, P.v);
            }
            outputGain(k, i, P);
            trackAndStore(k, s, P);
        }
    }

    static void commit(AgcEngine& e, const Call& k, const State& s, int32_t channel, int32_t c)
    {
        save(s, e.bandState.committedState[0][channel]);
        e.lowLevelFactor[channel] = s.a;
        if (e.meterGateRestart[channel])
            e.meterGateMin[channel] = s.gate;
        else
            e.meterGateMin[channel] = sseMin(e.meterGateMin[channel], s.gate);
        e.meterGateRestart[channel] = 0;
        const float coupled = sseMin(k.coupling, s.a);
        if (e.channelState.meterLowLevelRestart[channel]) {
            e.channelState.meterLowLevelMax[channel] = sseMax(s.a, 0.0f);
            e.channelState.meterLowCoupledMax[channel] = sseMax(coupled, 0.0f);
        } else {
            e.channelState.meterLowLevelMax[channel] = sseMax(e.channelState.meterLowLevelMax[channel], s.a);
            e.channelState.meterLowCoupledMax[channel] = sseMax(e.channelState.meterLowCoupledMax[channel],
                                                                coupled);
        }
        e.channelState.meterLowLevelRestart[channel] = 0;
        const float tr = sseMin(s.p / (k.softGate * s.v), 1.0f);
        const float trackMin = sseMin(tr,
                                      e.meterTrackRestart[channel] ? 1.0f : e.meterTrackMin[channel].load());
        e.meterTrackMin[channel] = trackMin;
        e.meterTrackFloor[channel] = sseMax((1.0f - s.trackRatioAvg) * k.trackFloor, trackMin);
        e.meterTrackRestart[channel] = 0;
        const float previous = e.meterOverloadRestart[channel] ? 0.0f : e.meterOverloadMax[channel].load();
        e.meterOverloadMax[channel] = sseMax(previous, s.overloadSum / static_cast<float>(c));
        e.meterOverloadRestart[channel] = 0;
    }

    // The member with the key's own switches.
    static void run(AgcEngine& e, const float* levels, int32_t channel, const float* side, int32_t start,
                    int32_t last)
    {
        runWith(e, levels, channel, side, start, last, LoopSwitchesA{K.releaseU, K.progressive});
    }

    // Not inlined: the members of a block that share a compiled loop call it.
    [[gnu::noinline]] static void runWith(AgcEngine& e, const float* levels, int32_t channel,
                                          const float* side, int32_t start, int32_t last, LoopSwitchesA sw)
    {
        const Call k = setUp(e, levels, channel, side, sw);
        const int32_t s0 = start >> k.shift;
        const int32_t s1 = last >> k.shift;
        const int32_t c = e.geometry.commitPos;
        State s;
        load(s, start == 0 ? e.bandState.committedState[0][channel] : e.bandState.endState[0][channel]);
        AgcEngine::DesignAChannel& ch = e.designA[channel];
        segment<true>(k, s, ch, s0, std::min(s1, c));
        if (s0 < c && c <= s1) commit(e, k, s, channel, c);
        segment<false>(k, s, ch, std::max(s0, c), s1);
        e.channelState.limitMidRatio[channel] = 1.0f;
        save(s, e.bandState.endState[0][channel]);
    }
};

}  // namespace velorin
