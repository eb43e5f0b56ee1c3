// The packed-spectrum bin limits of dsp/BinLimiters.h eight bins a step in
// 256-bit registers (AVX), with limitBins' bits: each lane makes the
// four-bin step's estimates and products in their order. Callers run them
// only where the processor has AVX.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "dsp/BinLimiters.h"
#include "dsp/SseMath.h"

namespace velorin::binlimit {

// limitBins' limitPair: two bins' (re, im) v against their limits, with the
// inverse magnitudes in both lanes of each bin.
template <bool Scaled, bool ScaleOut>
__attribute__((target("avx"))) inline void limitPairs(float* b, __m256 v, __m256 limit, __m256 inverse,
                                                      __m256 factor, __m256 outScale)
{
    if constexpr (Scaled) limit = _mm256_mul_ps(limit, factor);
    const __m256 g = _mm256_min_ps(_mm256_mul_ps(limit, inverse), _mm256_set1_ps(1.0f));  // NaN: 1
    if constexpr (ScaleOut)
        _mm256_storeu_ps(b, _mm256_mul_ps(_mm256_mul_ps(v, g), outScale));
    else
        _mm256_storeu_ps(b, _mm256_mul_ps(v, g));
}

// The re and im parts' squares summed, bins (k, k+1, k+4, k+5 | k+2, k+3,
// k+6, k+7) of the eight in v0 (bins k .. k+3) and v1 (k+4 .. k+7).
__attribute__((target("avx"))) inline __m256 binPowersEight(__m256 v0, __m256 v1)
{
    const __m256 re = _mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 im = _mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm256_add_ps(_mm256_mul_ps(re, re), _mm256_mul_ps(im, im));
}

// Eight bins of limitEightRow from b, their ceiling limits or reference
// bins from s.
template <BinLimitRow Row, bool ScaleOut>
__attribute__((target("avx"))) inline void limitEightBins(float* b, const float* s, __m256 f, __m256 os)
{
    constexpr bool kScaled = Row.scaled;
    // The unpacks put each bin's estimates back beside its values.
    const __m256 v0 = _mm256_loadu_ps(b);
    const __m256 v1 = _mm256_loadu_ps(b + 8);
    const __m256 inverse = _mm256_rcp_ps(_mm256_rcp_ps(_mm256_rsqrt_ps(binPowersEight(v0, v1))));
    const __m256 inverse0 = _mm256_unpacklo_ps(inverse, inverse);
    const __m256 inverse1 = _mm256_unpackhi_ps(inverse, inverse);
    if constexpr (Row.source == BinLimitRow::Source::Reference) {
        const __m256 reference = _mm256_rcp_ps(
            _mm256_rsqrt_ps(binPowersEight(_mm256_loadu_ps(s), _mm256_loadu_ps(s + 8))));
        limitPairs<kScaled, ScaleOut>(b, v0, _mm256_unpacklo_ps(reference, reference), inverse0, f, os);
        limitPairs<kScaled, ScaleOut>(b + 8, v1, _mm256_unpackhi_ps(reference, reference), inverse1, f, os);
    } else {
        limitPairs<kScaled, ScaleOut>(b, v0, _mm256_loadu_ps(s), inverse0, f, os);
        limitPairs<kScaled, ScaleOut>(b + 8, v1, _mm256_loadu_ps(s + 8), inverse1, f, os);
    }
}

// limitBins<Row, ScaleOut> for a row with the estimates, eight bins a step:
// a ceiling row's limits as loaded, a reference spectrum's as the
// reciprocal of its bins' reciprocal square root estimates.
template <BinLimitRow Row, bool ScaleOut>
__attribute__((target("avx"))) void limitEightRow(int32_t n, float* x, const float* source, float factor,
                                                  float outScale)
{
    static_assert(Row.estimates);
    const int32_t bins = binlimit::binCount<Row>(n);
    const __m256 f = _mm256_set1_ps(factor);
    const __m256 os = _mm256_set1_ps(outScale);
    // Sixteen bins a step (fewer loop steps), then eight.
    int32_t k = 0;
    for (; k + 16 <= bins; k += 16) {
        limitEightBins<Row, ScaleOut>(x + 2 * k, source + 2 * k, f, os);
        limitEightBins<Row, ScaleOut>(x + 2 * k + 16, source + 2 * k + 16, f, os);
    }
    if (k + 8 <= bins) {
        limitEightBins<Row, ScaleOut>(x + 2 * k, source + 2 * k, f, os);
        k += 8;
    }
    // The rest as the four-bin form: four, then a pair, then one by one.
    limitEstimatedFrom<Row, ScaleOut>(k, bins, x, source, factor, outScale);
}

}  // namespace velorin::binlimit
