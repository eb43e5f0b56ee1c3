// A band's share of a block's spectrum before the inverse: each bin's two
// values times the bin's weight w1[k] x w2[k] and the inverse's scale, one
// bin at a time or eight a vector (the same products per value).
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "platform/VectorForms.h"

namespace velorin {

// x[2k] = s[2k] w scale and x[2k + 1] = s[2k + 1] w scale, w = w1[k] w2[k],
// for the bins from k to bins.
inline void weightBandSpectrumPlain(float* x, const float* s, const float* w1, const float* w2, int32_t k,
                                    int32_t bins, float scale)
{
    for (; k < bins; ++k) {
        const float w = w1[k] * w2[k];
        x[2 * k] = s[2 * k] * w * scale;
        x[2 * k + 1] = s[2 * k + 1] * w * scale;
    }
}

// The same eight bins a step from 0 (the processor must have AVX); returns
// the bin reached.
__attribute__((target("avx"))) inline int32_t
weightBandSpectrumEight(float* x, const float* s, const float* w1, const float* w2, int32_t bins, float scale)
{
    const __m256 inverseScale = _mm256_set1_ps(scale);
    int32_t k = 0;
    for (; k + 8 <= bins; k += 8) {
        const __m256 w = _mm256_mul_ps(_mm256_loadu_ps(w1 + k), _mm256_loadu_ps(w2 + k));
        // (w0 w0 w1 w1 | w4 w4 w5 w5) and (w2 w2 w3 w3 | w6 w6 w7 w7) into
        // bins 0-3 and 4-7, each weight twice.
        const __m256 low = _mm256_unpacklo_ps(w, w);
        const __m256 high = _mm256_unpackhi_ps(w, w);
        const __m256 first = _mm256_permute2f128_ps(low, high, 0x20);
        const __m256 second = _mm256_permute2f128_ps(low, high, 0x31);
        _mm256_storeu_ps(x + 2 * k,
                         _mm256_mul_ps(_mm256_mul_ps(_mm256_loadu_ps(s + 2 * k), first), inverseScale));
        _mm256_storeu_ps(x + 2 * k + 8,
                         _mm256_mul_ps(_mm256_mul_ps(_mm256_loadu_ps(s + 2 * k + 8), second), inverseScale));
    }
    return k;
}

// The bins [0, bins) of x from s (separate rows), eight a step where the
// processor has AVX, the rest one at a time.
inline void weightBandSpectrum(float* x, const float* s, const float* w1, const float* w2, int32_t bins,
                               float scale)
{
    const int32_t k = wideRegistersAvailable() ? weightBandSpectrumEight(x, s, w1, w2, bins, scale) : 0;
    weightBandSpectrumPlain(x, s, w1, w2, k, bins, scale);
}

}  // namespace velorin
