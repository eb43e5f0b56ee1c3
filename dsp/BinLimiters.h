// Per-bin magnitude limits of packed real spectra (N/2 + 1 complex bins,
// real before imaginary). Every member scales bin k by min(1, L_k / |X_k|),
// so that no bin exceeds its limit L_k while its phase stays; a bin of
// magnitude 0 stays 0. The members differ in where the limit comes from, the
// bins they treat, the guard and the precision, and are the rows of one
// template (limitBins<Row>):
//
//   row                       limit L_k                bins                  arithmetic
//   ceilingScaled             f * c_k                  0 .. n/2              exact
//   ceilingScaledWide         f * c_k                  0 .. 2*floor(n/4)+1   SSE2 estimates
//   ceilingUnscaledWide       c_k                      0 .. 2*floor(n/4)+1   SSE2 estimates
//   referenceGuarded          f * (|Y_k| + 1e-8)       0 .. n/2 - 1          exact, |X_k| + 1e-8
//   referenceWide             f * |Y_k|                0 .. n/2 - 1          SSE2 estimates
//   reference256              f * |Y_k|                0 .. 127 (n = 256)    SSE2 estimates
//
// A ceiling row stores every limit twice, (c_k, c_k), so that the vector
// forms multiply a complex bin by a pair; the exact forms read the first
// value. The SSE2 forms treat four bins per step and take |X_k|^-1 as the
// reciprocal of the reciprocal of the processor's reciprocal square root
// estimate and |Y_k| as the reciprocal of that estimate (about 12 bits; a
// zero magnitude gives an infinite or zero estimate, and the minimum's NaN
// rule keeps such a bin as it is). The wide ceiling forms also treat the bin
// after Nyquist, so their spectra and rows need room for n + 4 floats.
#pragma once

#include <emmintrin.h>

#include <cmath>
#include <cstdint>

#include "dsp/SseMath.h"

namespace velorin {

struct BinLimitRow {
    enum class Source : uint8_t { Ceiling, Reference };
    enum class Bins : uint8_t { ThroughNyquist, PastNyquist, BelowNyquist };
    Source source;
    Bins bins;
    bool estimates;  // SSE2 estimates, four bins per step
    bool guarded;    // (|Y| + 1e-8) / (|X| + 1e-8)
    bool scaled;     // the factor multiplies the limit
};

namespace binlimit {

constexpr BinLimitRow kCeilingScaled{BinLimitRow::Source::Ceiling, BinLimitRow::Bins::ThroughNyquist, false,
                                     false, true};
constexpr BinLimitRow kCeilingScaledWide{BinLimitRow::Source::Ceiling, BinLimitRow::Bins::PastNyquist, true,
                                         false, true};
constexpr BinLimitRow kCeilingUnscaledWide{BinLimitRow::Source::Ceiling, BinLimitRow::Bins::PastNyquist, true,
                                           false, false};
constexpr BinLimitRow kReferenceGuarded{BinLimitRow::Source::Reference, BinLimitRow::Bins::BelowNyquist,
                                        false, true, true};
constexpr BinLimitRow kReferenceWide{BinLimitRow::Source::Reference, BinLimitRow::Bins::BelowNyquist, true,
                                     false, true};

constexpr float kGuard = 1e-8f;

// Bins a row treats for an n-point spectrum.
template <BinLimitRow Row>
constexpr int32_t binCount(int32_t n)
{
    if constexpr (Row.bins == BinLimitRow::Bins::ThroughNyquist)
        return n >= 0 ? n / 2 + 1 : 0;
    else if constexpr (Row.bins == BinLimitRow::Bins::PastNyquist)
        return n >= 4 ? 2 * (n / 4) + 2 : 0;
    else
        return Row.estimates ? (n > 3 ? n / 2 : 0) : (n >= 2 ? n / 2 : 0);
}

// One bin with the estimates, as the vector loop computes it.
template <BinLimitRow Row>
inline float estimateGain(float re, float im, float limitValue, float factor)
{
    const float inverse = approxRcp(approxRcp(approxRsqrt(re * re + im * im)));
    float limit = limitValue;
    if constexpr (Row.source == BinLimitRow::Source::Reference) limit = approxSqrt(limitValue);
    if constexpr (Row.scaled) limit *= factor;
    return sseMin(limit * inverse, 1.0f);
}

// One bin b = (re, im) against its source s with the estimates, as the
// vector loop treats it.
template <BinLimitRow Row>
inline void limitBinEstimated(float* b, const float* s, float factor)
{
    const float value = Row.source == BinLimitRow::Source::Reference ? s[0] * s[0] + s[1] * s[1] : s[0];
    const float g = estimateGain<Row>(b[0], b[1], value, factor);
    b[0] *= g;
    b[1] *= g;
}

}  // namespace binlimit

namespace binlimit {

// The bins from k to bins of a row with the estimates, four bins a step,
// then a last pair, then one by one: limitBins' estimated form, which the
// eight-bin row loop (dsp/BinLimitersWide.h) also takes for its last bins.
template <BinLimitRow Row, bool ScaleOut>
inline void limitEstimatedFrom(int32_t k, int32_t bins, float* x, const float* source, float factor,
                               float outScale)
{
    static_assert(Row.estimates);
    const __m128 f = _mm_set1_ps(factor);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 os = _mm_set1_ps(outScale);
    // Two bins from their (re, im) pair v, their limits and inverse
    // magnitudes, each in both lanes of its bin.
    const auto limitPair = [&](float* b, __m128 v, __m128 limit, __m128 inverse) {
        if constexpr (Row.scaled) limit = _mm_mul_ps(limit, f);
        const __m128 g = _mm_min_ps(_mm_mul_ps(limit, inverse), one);  // NaN: 1
        if constexpr (ScaleOut)
            _mm_storeu_ps(b, _mm_mul_ps(_mm_mul_ps(v, g), os));
        else
            _mm_storeu_ps(b, _mm_mul_ps(v, g));
    };
    // Four bins per step: each estimate once per bin, from the re and im
    // parts side by side, then copied to both lanes of its bin. A last
    // pair of bins fills the upper half with itself and stores the lower.
    const auto limitFour = [&](int32_t at, bool upperHalf) {
        float* b = x + 2 * at;
        const float* s = source + 2 * at;
        const __m128 v0 = _mm_loadu_ps(b);
        const __m128 v1 = upperHalf ? _mm_loadu_ps(b + 4) : v0;
        const __m128 s0 = _mm_loadu_ps(s);
        const __m128 s1 = upperHalf ? _mm_loadu_ps(s + 4) : s0;
        const __m128 inverse = _mm_rcp_ps(_mm_rcp_ps(_mm_rsqrt_ps(binPowers(v0, v1))));
        __m128 limit0 = s0;
        __m128 limit1 = s1;
        if constexpr (Row.source == BinLimitRow::Source::Reference) {
            const __m128 reference = _mm_rcp_ps(_mm_rsqrt_ps(binPowers(s0, s1)));
            limit0 = _mm_unpacklo_ps(reference, reference);
            limit1 = _mm_unpackhi_ps(reference, reference);
        }
        limitPair(b, v0, limit0, _mm_unpacklo_ps(inverse, inverse));
        if (upperHalf) limitPair(b + 4, v1, limit1, _mm_unpackhi_ps(inverse, inverse));
    };
    for (; k + 4 <= bins; k += 4) limitFour(k, true);
    if (k + 2 <= bins) {
        limitFour(k, false);
        k += 2;
    }
    for (; k < bins; ++k) {
        binlimit::limitBinEstimated<Row>(x + 2 * k, source + 2 * k, factor);
        if constexpr (ScaleOut) {
            x[2 * k] *= outScale;
            x[2 * k + 1] *= outScale;
        }
    }
}

}  // namespace binlimit

// Limits the bins of spectrum x (count n = transform size) against the row's
// source: a ceiling row of (value, value) pairs, or a reference spectrum.
// ScaleOut: every value the row treats is then multiplied by outScale (the
// inverse transform's 1/n, value by value as the transform's own scaled
// copy multiplies, so a ThroughNyquist or PastNyquist row leaves a spectrum
// ready for the scaled inverse).
template <BinLimitRow Row, bool ScaleOut = false>
void limitBins(int32_t n, float* x, const float* source, float factor, float outScale = 1.0f)
{
    const int32_t bins = binlimit::binCount<Row>(n);
    int32_t k = 0;
    if constexpr (Row.estimates) {
        binlimit::limitEstimatedFrom<Row, ScaleOut>(0, bins, x, source, factor, outScale);
    } else {
        for (; k < bins; ++k) {
            float* b = x + 2 * k;
            const float* s = source + 2 * k;
            const float m = std::sqrt(b[0] * b[0] + b[1] * b[1]);
            float limit = Row.source == BinLimitRow::Source::Reference ? std::sqrt(s[0] * s[0] + s[1] * s[1])
                                                                       : s[0];
            float g;
            if constexpr (Row.guarded) {
                g = std::fmin((limit + binlimit::kGuard) * factor / (m + binlimit::kGuard), 1.0f);
            } else {
                if (!(m > 0.0f)) {
                    if constexpr (ScaleOut) {
                        b[0] *= outScale;
                        b[1] *= outScale;
                    }
                    continue;
                }
                if constexpr (Row.scaled) limit *= factor;
                g = sseMin(limit / m, 1.0f);
            }
            b[0] *= g;
            b[1] *= g;
            if constexpr (ScaleOut) {
                b[0] *= outScale;
                b[1] *= outScale;
            }
        }
    }
}

}  // namespace velorin
