// A spectrum's bins scaled in place by a row of weights: each bin's two
// values times w = scale x weights[k] (or weights[k] alone), one bin at a
// time or eight a vector where the processor has AVX (the same products
// per value).
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "platform/VectorForms.h"

namespace velorin {

// The bins [k, bins) one at a time.
template <bool kScaled>
inline void weightBinsPlain(float* y, const float* weights, float scale, int32_t k, int32_t bins)
{
    for (; k < bins; ++k) {
        const float w = kScaled ? scale * weights[k] : weights[k];
        y[2 * k] *= w;
        y[2 * k + 1] *= w;
    }
}

// Eight bins a step from 0 (the processor must have AVX); returns the bin
// reached.
template <bool kScaled>
__attribute__((target("avx"))) inline int32_t weightBinsEight(float* y, const float* weights, float scale,
                                                              int32_t bins)
{
    const __m256 s = _mm256_set1_ps(scale);
    int32_t k = 0;
    for (; k + 8 <= bins; k += 8) {
        const __m256 row = _mm256_loadu_ps(weights + k);
        const __m256 w = kScaled ? _mm256_mul_ps(s, row) : row;
        // (w0 w0 w1 w1 | w4 w4 w5 w5) and (w2 w2 w3 w3 | w6 w6 w7 w7) into
        // bins 0-3 and 4-7, each weight twice.
        const __m256 low = _mm256_unpacklo_ps(w, w);
        const __m256 high = _mm256_unpackhi_ps(w, w);
        const __m256 first = _mm256_permute2f128_ps(low, high, 0x20);
        const __m256 second = _mm256_permute2f128_ps(low, high, 0x31);
        _mm256_storeu_ps(y + 2 * k, _mm256_mul_ps(_mm256_loadu_ps(y + 2 * k), first));
        _mm256_storeu_ps(y + 2 * k + 8, _mm256_mul_ps(_mm256_loadu_ps(y + 2 * k + 8), second));
    }
    return k;
}

// The bins [0, bins), eight a step where the processor has AVX, the rest
// one at a time.
template <bool kScaled>
inline void weightBins(float* y, const float* weights, float scale, int32_t bins)
{
    const int32_t k = wideRegistersAvailable() ? weightBinsEight<kScaled>(y, weights, scale, bins) : 0;
    weightBinsPlain<kScaled>(y, weights, scale, k, bins);
}

}  // namespace velorin
