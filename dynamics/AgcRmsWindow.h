// The level detector's RMS smoothing at its points j = 0, step, 2 step, ...:
// det[j] = sqrt(sum over k of y[j + k]^2 w[j + k] r[kw + k], times norm[j]),
// k from -min(j, kw) to min(ld - 1 - j, kw) in that order. Where the
// processor has AVX and the points are every position (step 1), the points
// whose sums run over the whole window go eight side by side, one lane
// each: the same products and the same order of the sum in every lane.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace velorin {

// The sum at one point.
inline float rmsWindowSum(const float* y, const float* w, const float* r, int32_t j, int32_t ld, int32_t kw)
{
    float sum = 0.0f;
    const int32_t lo = -std::min(j, kw);
    const int32_t hi = std::min(ld - 1 - j, kw);
    for (int32_t k = lo; k <= hi; ++k) sum += y[j + k] * y[j + k] * w[j + k] * r[kw + k];
    return sum;
}

// The points from `from` (a multiple of step) to `end` of a row of ld, one
// at a time.
inline void rmsWindowPointsPlain(const float* y, const float* w, const float* r, const float* norm,
                                 float* det, int32_t from, int32_t end, int32_t ld, int32_t kw, int32_t step)
{
    for (int32_t j = from; j < end; j += step) det[j] = std::sqrt(rmsWindowSum(y, w, r, j, ld, kw) * norm[j]);
}

// Step 1 from the point j: eight points a step while the last of them has
// its whole window (j + 7 + kw <= ld - 1), sixteen while two groups fit;
// needs j >= kw and the processor's AVX. Returns the point reached.
__attribute__((target("avx"))) inline int32_t rmsWindowPointsEight(const float* y, const float* w,
                                                                   const float* r, const float* norm,
                                                                   float* det, int32_t j, int32_t ld,
                                                                   int32_t kw)
{
    alignas(32) float sums[16];
    for (; j + 15 + kw < ld; j += 16) {
        __m256 a = _mm256_setzero_ps();
        __m256 b = _mm256_setzero_ps();
        for (int32_t k = -kw; k <= kw; ++k) {
            const __m256 rk = _mm256_broadcast_ss(r + kw + k);
            const __m256 ya = _mm256_loadu_ps(y + j + k);
            const __m256 yb = _mm256_loadu_ps(y + j + 8 + k);
            const __m256 pa = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(ya, ya), _mm256_loadu_ps(w + j + k)),
                                            rk);
            const __m256 pb = _mm256_mul_ps(
                _mm256_mul_ps(_mm256_mul_ps(yb, yb), _mm256_loadu_ps(w + j + 8 + k)), rk);
            a = _mm256_add_ps(a, pa);
            b = _mm256_add_ps(b, pb);
        }
        _mm256_store_ps(sums, a);
        _mm256_store_ps(sums + 8, b);
        for (int32_t l = 0; l < 16; ++l) det[j + l] = std::sqrt(sums[l] * norm[j + l]);
    }
    for (; j + 7 + kw < ld; j += 8) {
        __m256 a = _mm256_setzero_ps();
        for (int32_t k = -kw; k <= kw; ++k) {
            const __m256 ya = _mm256_loadu_ps(y + j + k);
            const __m256 pa = _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(ya, ya), _mm256_loadu_ps(w + j + k)),
                                            _mm256_broadcast_ss(r + kw + k));
            a = _mm256_add_ps(a, pa);
        }
        _mm256_store_ps(sums, a);
        for (int32_t l = 0; l < 8; ++l) det[j + l] = std::sqrt(sums[l] * norm[j + l]);
    }
    return j;
}

// All the points, wide where it may be (see above), else one at a time.
inline void rmsWindowPoints(const float* y, const float* w, const float* r, const float* norm, float* det,
                            int32_t ld, int32_t kw, int32_t step, bool wide)
{
    int32_t j = 0;
    if (wide && step == 1 && kw >= 0) {
        const int32_t head = std::min(kw, ld);
        rmsWindowPointsPlain(y, w, r, norm, det, 0, head, ld, kw, 1);
        j = rmsWindowPointsEight(y, w, r, norm, det, head, ld, kw);
    }
    rmsWindowPointsPlain(y, w, r, norm, det, j, ld, ld, kw, step);
}

}  // namespace velorin
