// The level detector's RMS smoothing at its points j = 0, step, 2 step, ...:
// det[j] = sqrt(sum over k of y[j + k]^2 w[j + k] r[kw + k], times norm[j]),
// k from -min(j, kw) to min(ld - 1 - j, kw) in that order. Where the
// processor has AVX and the points are every position (step 1), the points
// whose sums run over the whole window go eight side by side, one lane
// each: the same products and the same order of the sum in every lane.
// The points near the row's ends, whose windows the row cuts, go eight a
// step too where their windows share an end.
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

// Eight points p = j0 .. j0 + 7 at the row's start, each window from
// position 0 (j0 + 7 <= kw) to p + kw inside the row (j0 + 7 + kw <= ld - 1).
// Lane m holds point j0 + 7 - m, so its window weights at position i,
// r[kw + i - p], lie side by side in r. The positions all eight windows
// reach go in the lanes, each point's last few after them one at a time.
__attribute__((target("avx"))) inline void rmsWindowHeadEight(const float* y, const float* w, const float* r,
                                                              const float* norm, float* det, int32_t j0,
                                                              int32_t kw)
{
    const int32_t base = kw - j0 - 7;
    __m256 s = _mm256_setzero_ps();
    for (int32_t i = 0; i <= j0 + kw; ++i) {
        const __m256 yi = _mm256_set1_ps(y[i]);
        const __m256 t = _mm256_mul_ps(_mm256_mul_ps(yi, yi), _mm256_set1_ps(w[i]));
        s = _mm256_add_ps(s, _mm256_mul_ps(t, _mm256_loadu_ps(r + base + i)));
    }
    alignas(32) float sums[8];
    _mm256_store_ps(sums, s);
    for (int32_t m = 0; m < 8; ++m) {
        const int32_t p = j0 + 7 - m;
        float sum = sums[m];
        for (int32_t i = j0 + kw + 1; i <= p + kw; ++i) sum += y[i] * y[i] * w[i] * r[kw + i - p];
        det[p] = std::sqrt(sum * norm[p]);
    }
}

// Eight points p = j0 .. j0 + 7 at the row's end, each window from p - kw
// inside the row (j0 >= kw) to the row's last position (j0 + kw >= ld - 1,
// j0 + 7 <= ld - 1); lanes as above. Each point's first few positions one
// at a time, then the positions all eight windows reach in the lanes.
__attribute__((target("avx"))) inline void rmsWindowTailEight(const float* y, const float* w, const float* r,
                                                              const float* norm, float* det, int32_t j0,
                                                              int32_t ld, int32_t kw)
{
    const int32_t base = kw - j0 - 7;
    const int32_t common = j0 + 7 - kw;
    alignas(32) float sums[8];
    for (int32_t m = 0; m < 8; ++m) {
        const int32_t p = j0 + 7 - m;
        float sum = 0.0f;
        for (int32_t i = p - kw; i < common; ++i) sum += y[i] * y[i] * w[i] * r[kw + i - p];
        sums[m] = sum;
    }
    __m256 s = _mm256_load_ps(sums);
    for (int32_t i = common; i < ld; ++i) {
        const __m256 yi = _mm256_set1_ps(y[i]);
        const __m256 t = _mm256_mul_ps(_mm256_mul_ps(yi, yi), _mm256_set1_ps(w[i]));
        s = _mm256_add_ps(s, _mm256_mul_ps(t, _mm256_loadu_ps(r + base + i)));
    }
    _mm256_store_ps(sums, s);
    for (int32_t m = 0; m < 8; ++m) det[j0 + 7 - m] = std::sqrt(sums[m] * norm[j0 + 7 - m]);
}

// All the points, wide where it may be (see above), else one at a time.
inline void rmsWindowPoints(const float* y, const float* w, const float* r, const float* norm, float* det,
                            int32_t ld, int32_t kw, int32_t step, bool wide)
{
    int32_t j = 0;
    if (wide && step == 1 && kw >= 0) {
        for (; j + 7 <= kw && j + 7 + kw < ld; j += 8) rmsWindowHeadEight(y, w, r, norm, det, j, kw);
        const int32_t head = std::min(kw, ld);
        if (j < head) {
            rmsWindowPointsPlain(y, w, r, norm, det, j, head, ld, kw, 1);
            j = head;
        }
        j = rmsWindowPointsEight(y, w, r, norm, det, j, ld, kw);
        // The points before the first whose window reaches the row's end.
        const int32_t tail = std::min(std::max(j, ld - 1 - kw), ld);
        rmsWindowPointsPlain(y, w, r, norm, det, j, tail, ld, kw, 1);
        j = tail;
        for (; j + 7 < ld; j += 8) rmsWindowTailEight(y, w, r, norm, det, j, ld, kw);
    }
    rmsWindowPointsPlain(y, w, r, norm, det, j, ld, ld, kw, step);
}

}  // namespace velorin
