// The band engine's per-sample gain loop, one template over its options.
// A member is one instance: the loop tests no option per sample.
//
// Options: the release family (curve-shaped release only, continuous release
// only, or both blended), deferred gain (look-ahead, slew smoothing or a kept
// gain), fast attack (a second gain computer with a loud-burst detector),
// release blend (the softened release target and the constant release part)
// and the level cap before the attack target.
//
// Run-time switches (their cost is not measurable, so they are no options):
// the feedback amount A, by which both detectors see their level scaled by
// (g - 1) x A + 1 (A = 0: the level before the gain, A = 1: after it), and
// the arithmetic form of the level cap (BandKernelArgs::capForm).
//
// Table positions are clamped at 639: a ratio beyond the table's end takes
// the last entry, so no attack factor reaches 0 or below.
#pragma once

#include <immintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "dsp/SseMath.h"
#include "dynamics/BandEngine.h"

namespace velorin {

namespace bandkernel {

constexpr float kSlewFactor = 1.0075f;
constexpr float kBurstDecay = 0.9996f;
constexpr float kBurstScale = 1.1111112f;

// The burst trigger of a fast-gain drop ratio k: 0 below 1 (and NaN),
// rising to 1 at 1.5.
inline float burstTrigger(float k)
{
    return !(k >= 1.0f) ? 0.0f : k <= 1.5f ? 2.0f * (k - 1.0f) : 1.0f;
}

// The blend weight of a burst drive o >= 0: 0 below 0.1, 1 at 1.
inline float burstWeight(float o)
{
    return o >= 0.1f ? (o - 0.1f) * kBurstScale : 0.0f;
}

// A gain state outside [1e-11, 1e5) (NaN included) restarts at 1.
inline float repairedGain(float g)
{
    return (g >= 1e-11f && g < 100000.0f) ? g : 1.0f;
}

// Linear interpolation in a 704-entry table at position x (clamped to 639).
[[gnu::always_inline]] inline float lerpTable(const float* table, float x)
{
    x = sseMin(x, 639.0f);
    x = sseMax(x, 0.0f);
    int32_t k = static_cast<int32_t>(x);
    if (k > 638) k = 638;
    const float f = x - static_cast<float>(k);
    return table[k] + f * (table[k + 1] - table[k]);
}

struct Curve {
    const float* above;
    const float* knee;
    float kneeLow;
    float kneeHigh;
    float invKneeHigh;
    float threshold128;

    // The static curve at level v >= 1; MaskKnee reduces the knee index modulo 128.
    template <bool MaskKnee>
    [[gnu::always_inline]] float at(float v) const
    {
        if (v >= kneeHigh) {
            const float x = threshold128 * approxRcp(v);
            int32_t k = static_cast<int32_t>(x);
            if (k > 128) k = 128;
            return above[k] + (x - static_cast<float>(k)) * (above[k + 1] - above[k]);
        }
        if (v <= kneeLow) return above[128];
        const float x = 128.0f * v * invKneeHigh;
        int32_t k = static_cast<int32_t>(x);
        if constexpr (MaskKnee)
            k &= 127;
        else if (k > 128)
            k = 128;
        return knee[k] + (x - static_cast<float>(k)) * (knee[k + 1] - knee[k]);
    }
};

// Curve::at<MaskKnee>(max(x[i], 1)) of each sample into out[i], four
// samples a register: each lane takes the scalar form's operations in its
// order (the reciprocal, the truncated index, its clamp or mask, the
// interpolation) and reads the two entries of its own branch. Four levels
// equal to the last one taken (a held level, a block peak) take its value:
// the same level gives the same bits.
// Per lane: a where the mask is set, else b.
inline __m128i selectLanes(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

template <bool MaskKnee>
inline void curveRow(const Curve& c, const float* x, float* out, int32_t n)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 kneeHigh = _mm_set1_ps(c.kneeHigh);
    const __m128 kneeLow = _mm_set1_ps(c.kneeLow);
    const __m128 threshold128 = _mm_set1_ps(c.threshold128);
    const __m128 invKneeHigh = _mm_set1_ps(c.invKneeHigh);
    const __m128 scale128 = _mm_set1_ps(128.0f);
    const __m128i last = _mm_set1_epi32(128);
    const __m128i mask = _mm_set1_epi32(127);
    const __m128 floor = _mm_set1_ps(c.above[128]);
    __m128 lastLevel = _mm_set1_ps(0.0f);  // below 1: no level matches it
    __m128 lastValue = _mm_setzero_ps();
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 v = _mm_max_ps(_mm_loadu_ps(x + i), one);
        if (_mm_movemask_ps(_mm_cmpeq_ps(v, lastLevel)) == 15) {
            _mm_storeu_ps(out + i, lastValue);
            continue;
        }
        const __m128 above = _mm_cmpge_ps(v, kneeHigh);
        const __m128 below = _mm_andnot_ps(above, _mm_cmple_ps(v, kneeLow));
        const __m128 xa = _mm_mul_ps(threshold128, _mm_rcp_ps(v));
        __m128i ka = _mm_cvttps_epi32(xa);
        ka = selectLanes(_mm_cmpgt_epi32(ka, last), last, ka);
        const __m128 xk = _mm_mul_ps(_mm_mul_ps(scale128, v), invKneeHigh);
        __m128i kk = _mm_cvttps_epi32(xk);
        if constexpr (MaskKnee)
            kk = _mm_and_si128(kk, mask);
        else
            kk = selectLanes(_mm_cmpgt_epi32(kk, last), last, kk);
        const __m128i aboveBits = _mm_castps_si128(above);
        const __m128i k = selectLanes(aboveBits, ka, kk);
        const __m128 pos = _mm_or_ps(_mm_and_ps(above, xa), _mm_andnot_ps(above, xk));
        const __m128 f = _mm_sub_ps(pos, _mm_cvtepi32_ps(k));
        alignas(16) int32_t index[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(index), k);
        const int bits = _mm_movemask_ps(above);
        alignas(16) float lo[4];
        alignas(16) float hi[4];
        for (int32_t q = 0; q < 4; ++q) {
            const float* t = ((bits >> q) & 1) ? c.above : c.knee;
            lo[q] = t[index[q]];
            hi[q] = t[index[q] + 1];
        }
        const __m128 a = _mm_load_ps(lo);
        const __m128 r = _mm_add_ps(a, _mm_mul_ps(f, _mm_sub_ps(_mm_load_ps(hi), a)));
        const __m128 value = _mm_or_ps(_mm_and_ps(below, floor), _mm_andnot_ps(below, r));
        _mm_storeu_ps(out + i, value);
        lastLevel = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
        lastValue = _mm_shuffle_ps(value, value, _MM_SHUFFLE(3, 3, 3, 3));
    }
    for (; i < n; ++i) out[i] = c.at<MaskKnee>(sseMax(x[i], 1.0f));
}

// The gate factor of each held level, four a register.
inline void gateRow(float gateInverse, const float* held, float* out, int32_t n)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 inverse = _mm_set1_ps(gateInverse);
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const __m128 k = _mm_min_ps(_mm_mul_ps(inverse, _mm_loadu_ps(held + i)), one);
        _mm_storeu_ps(out + i, _mm_mul_ps(k, k));
    }
    for (; i < n; ++i) {
        const float k = sseMin(gateInverse * held[i], 1.0f);
        out[i] = k * k;
    }
}

// The detector scale of gain g: F(g) = (g - 1) x A + 1, in that order;
// exactly 1 for A = 0 and exactly g (the level after the gain) for A = 1.
[[gnu::always_inline]] inline float feedbackScale(float g, float amount)
{
    if (amount == 1.0f) return g;
    if (amount == 0.0f) return 1.0f;
    return (g - 1.0f) * amount + 1.0f;
}

// The attack level av x scale held to the ceiling, by the member's form.
// g is the gain before the sample's update, av the level floored at 1.
[[gnu::always_inline]] inline float cappedLevel(LevelCapForm form, float av, float scale, float g,
                                                float ceiling)
{
    const float b = av * scale;
    switch (form) {
    case LevelCapForm::GainScaled: {
        const float ag = av * g;
        return sseMin(ag, ceiling) * approxRcp(ag) * b;
    }
    case LevelCapForm::Minimum: return sseMin(b, ceiling);
    case LevelCapForm::RatioMinimum: return b * sseMin(1.0f, ceiling * approxRcp(b));
    case LevelCapForm::Feedback: return sseMin(b, ceiling) * (b * approxRcp(b));
    case LevelCapForm::PartialFeedback: {
        const float ag = av * g;
        return (sseMin(ag, ceiling) * scale) * (approxRcp(ag) * av);
    }
    case LevelCapForm::Mixed: {
        const float ag = av * g;
        return (sseMin(ag, ceiling) * scale) * (av * approxRcp(ag));
    }
    }
    return b;
}

// The state of one gain computer.
struct Computer {
    float g;  // gain
    float t;  // release ramp
    float u;  // release integral
};

// Tables and steps of one gain computer.
struct ComputerTables {
    const float* attack;
    const float* release;
    float blendStep;       // blendReleaseStep or fastBlendReleaseStep
    float continuousStep;  // continuousReleaseStep or its fast twin
};

// One sample of a gain computer: attack toward y, or the release step toward
// m, then the continuous release factor. Returns nothing; updates c.
template <BandKernelOptions O>
[[gnu::always_inline]] inline void computeSample(Computer& c, const ComputerTables& tab, float y, float m,
                                                 float gateFactor, float rampStep, float inertia,
                                                 float curveWeight, float targetBlend)
{
    float r;
    if (c.g > y) {
        const float x = 64.0f * c.g * approxRcp(y);
        c.g *= lerpTable(tab.attack, x);
        r = rampStep;
        c.u = 0.0f;
    } else {
        r = rampStep + c.t;
        if constexpr (O.family != ReleaseFamily::Continuous) {
            if (m > c.g) {
                float s;
                if constexpr (O.releaseBlend) {
                    const float softened = approxRcp((1.0f - targetBlend) * approxRcp(m) + targetBlend);
                    const float x = 64.0f * softened * approxRcp(c.g);
                    s = c.t * (lerpTable(tab.release, x) * (inertia * c.u + 1.0f) * curveWeight * gateFactor +
                               (1.0f - curveWeight) * tab.blendStep);
                } else {
                    const float x = 64.0f * m * approxRcp(c.g);
                    s = (inertia * c.u + 1.0f) * c.t * lerpTable(tab.release, x) * gateFactor;
                }
                c.u += s;
                c.g = sseMin((1.0f + s) * c.g, m);
            }
        }
    }
    if constexpr (O.family != ReleaseFamily::Curve) c.g = sseMin(c.g * (1.0f + tab.continuousStep), 1.0f);
    c.t = sseMin(r, 1.0f);
}

// The output limiter factor after L for loop gain g, look-ahead level B and held level P.
[[gnu::always_inline]] inline float limiterStep(float L, float g, float B, float P, float ceiling, float rise)
{
    const float toBackward = sseMin(ceiling * approxRcp(sseMax(B * g, 1.0f)), 1.0f);
    const float held = ceiling * approxRcp(sseMax(P * g, ceiling));
    return sseMax(sseMin(L * rise, toBackward), held);
}

inline float gateFactorOf(float gateInverse, float P)
{
    const float k = sseMin(gateInverse * P, 1.0f);
    return k * k;
}

// The slew passes: backward over `gains` in place, then forward; the forward
// pass writes its result back, or (Apply) multiplies `band` by scale x it.
template <bool Apply>
inline void slewPasses(float* gains, float* band, int32_t n, float scale)
{
    if (n < 1) return;
    float x = gains[n - 1];
    for (int32_t i = n - 1; i >= 0; --i) {
        x = sseMin(x * kSlewFactor, gains[i]);
        gains[i] = x;
    }
    for (int32_t i = 0; i < n; ++i) {
        x = sseMin(x * kSlewFactor, gains[i]);
        if constexpr (Apply)
            band[i] *= scale * x;
        else
            gains[i] = x;
    }
}

// One slew pass over each of Rows rows of one length, x = min(x *
// kSlewFactor, in[r][i]) from x[r] into out[r][i] (Backward: from the last
// position down), each row cut into four segments of steps run in the
// lanes of a register (two rows: two registers, whose chains overlap). A
// row's first lane starts from its x at the first step; each other lane
// starts kSlewRunIn steps before its segment as if its carry were +inf
// (the step then gives in's bits) and runs in to its segment (the lane
// below, whose segment those steps are, writes them later). A lane's
// segment is then mended serially from its true carry until a step meets
// the lane's value: the state is that one value, so from there on the
// lane's values are the serial ones. in and out do not overlap. x[r] leaves
// as the row's last step leaves it in the serial pass.
template <bool Backward, int32_t Rows, int32_t kSlewRunIn = 128>
inline void slewPassSegmented(const float* const* in, float* const* out, int32_t n, float* x)
{
    const int32_t seg = (n - kSlewRunIn) / 16 * 4;
    auto at = [n](int32_t j) { return Backward ? n - 1 - j : j; };
    // The four positions of steps j..j+3 (backward: from the highest
    // position down, so the rows after the turn are taken last first).
    auto first = [n](int32_t j) { return Backward ? n - 4 - j : j; };
    const __m128 k = _mm_set1_ps(kSlewFactor);
    constexpr float kInf = std::numeric_limits<float>::infinity();
    __m128 lanes[Rows];
    for (int32_t r = 0; r < Rows; ++r) lanes[r] = _mm_setr_ps(x[r], kInf, kInf, kInf);
    const int32_t steps = seg > 0 ? seg + kSlewRunIn : 0;
    auto step = [&](__m128& v, __m128& row) {
        v = _mm_min_ps(_mm_mul_ps(v, k), row);
        row = v;
    };
    for (int32_t j = 0; j < steps; j += 4) {
        for (int32_t r = 0; r < Rows; ++r) {
            __m128 r0 = _mm_loadu_ps(in[r] + first(j));
            __m128 r1 = _mm_loadu_ps(in[r] + first(seg + j));
            __m128 r2 = _mm_loadu_ps(in[r] + first(2 * seg + j));
            __m128 r3 = _mm_loadu_ps(in[r] + first(3 * seg + j));
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            __m128 v = lanes[r];
            if constexpr (Backward) {
                step(v, r3);
                step(v, r2);
                step(v, r1);
                step(v, r0);
            } else {
                step(v, r0);
                step(v, r1);
                step(v, r2);
                step(v, r3);
            }
            lanes[r] = v;
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_storeu_ps(out[r] + first(j), r0);
            _mm_storeu_ps(out[r] + first(seg + j), r1);
            _mm_storeu_ps(out[r] + first(2 * seg + j), r2);
            _mm_storeu_ps(out[r] + first(3 * seg + j), r3);
        }
    }
    for (int32_t r = 0; r < Rows; ++r) {
        const float* from = in[r];
        float* to = out[r];
        // Lane s's segment: steps s x seg + kSlewRunIn up to the next's.
        float carry = steps > 0 ? to[at(steps - 1)] : x[r];
        for (int32_t s = 1; s < 4 && seg > 0; ++s) {
            const int32_t end = (s + 1) * seg + kSlewRunIn;
            for (int32_t j = s * seg + kSlewRunIn; j < end; ++j) {
                const float v = sseMin(carry * kSlewFactor, from[at(j)]);
                if (std::bit_cast<uint32_t>(v) == std::bit_cast<uint32_t>(to[at(j)])) break;
                to[at(j)] = v;
                carry = v;
            }
            carry = to[at(end - 1)];
        }
        for (int32_t j = seg > 0 ? 4 * seg + kSlewRunIn : 0; j < n; ++j) {
            carry = sseMin(carry * kSlewFactor, from[at(j)]);
            to[at(j)] = carry;
        }
        x[r] = carry;
    }
}

// slewPasses<Apply> over Rows rows of one length with the passes in
// segments (slewPassSegmented), for the same bits, through each row's
// scratch (n floats apart from its rows). Without Apply the backward pass
// goes into the scratch and the forward pass back into the gains. With
// Apply the gains keep the backward pass's result, as in the serial form:
// the scratch keeps the raw gains for the backward pass's mending, then
// takes the forward pass.
template <bool Apply, int32_t Rows = 1>
inline void slewPassesSegmented(float* const* gains, float* const* band, int32_t n, const float* scale,
                                float* const* scratch)
{
    if (n < 256) {
        for (int32_t r = 0; r < Rows; ++r) slewPasses<Apply>(gains[r], band[r], n, scale[r]);
        return;
    }
    float x[Rows];
    for (int32_t r = 0; r < Rows; ++r) x[r] = gains[r][n - 1];
    if constexpr (Apply) {
        for (int32_t r = 0; r < Rows; ++r)
            std::memcpy(scratch[r], gains[r], sizeof(float) * static_cast<size_t>(n));
        slewPassSegmented<true, Rows>(scratch, gains, n, x);
        slewPassSegmented<false, Rows>(gains, scratch, n, x);
        for (int32_t r = 0; r < Rows; ++r)
            for (int32_t i = 0; i < n; ++i) band[r][i] *= scale[r] * scratch[r][i];
    } else {
        slewPassSegmented<true, Rows>(gains, scratch, n, x);
        slewPassSegmented<false, Rows>(scratch, gains, n, x);
    }
}

// One row's slewPasses<Apply> in segments.
template <bool Apply>
inline void slewPassesSegmented(float* gains, float* band, int32_t n, float scale, float* scratch)
{
    slewPassesSegmented<Apply, 1>(&gains, &band, n, &scale, &scratch);
}

// The slew passes of two rows of one length side by side, each row taking
// the operations of slewPasses<true> in its order (the two serial chains
// overlap).
inline void slewPassesPair(float* gainsA, float* bandA, float scaleA, float* gainsB, float* bandB,
                           float scaleB, int32_t n)
{
    if (n < 1) return;
    float x = gainsA[n - 1];
    float y = gainsB[n - 1];
    for (int32_t i = n - 1; i >= 0; --i) {
        x = sseMin(x * kSlewFactor, gainsA[i]);
        y = sseMin(y * kSlewFactor, gainsB[i]);
        gainsA[i] = x;
        gainsB[i] = y;
    }
    for (int32_t i = 0; i < n; ++i) {
        x = sseMin(x * kSlewFactor, gainsA[i]);
        y = sseMin(y * kSlewFactor, gainsB[i]);
        bandA[i] *= scaleA * x;
        bandB[i] *= scaleB * y;
    }
}

// For testing: false runs every gain loop with its per-sample look-ups (the
// form the rows taken before the loop must give bit for bit). Returns the
// setting before.
bool useGainLoopTables(bool on);
bool gainLoopTablesOn();

// For testing: false runs a fast attack member's fast computer loop and
// then its main computer loop (the form the loop of both must give bit for
// bit). Returns the setting before.
bool fuseComputerLoops(bool on);
bool computerLoopsFused();

}  // namespace bandkernel

// The member of options O.
template <BandKernelOptions O>
void bandEngineKernel(BandEngine& e, int32_t ch, const BandKernelArgs& a);

}  // namespace velorin
