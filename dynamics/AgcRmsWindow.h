// The level detector's RMS smoothing at its points j = 0, step, 2 step, ...:
// det[j] = sqrt(sum over k of y[j + k]^2 w[j + k] r[kw + k], times norm[j]),
// k from -min(j, kw) to min(ld - 1 - j, kw) in that order. Where the
// processor has AVX and the points are every position (step 1), the points
// whose sums run over the whole window go eight side by side, one lane
// each: the same products and the same order of the sum in every lane.
// The points near the row's ends, whose windows the row cuts, go eight a
// step too where their windows share an end. Below, the detector's
// decimation by root mean square, eight groups side by side.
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

// The detector's decimation by root mean square, in place: for the groups
// of d values from 0 (the last may be shorter), y[s0 >> shift] =
// sqrt(sum of y[i]^2 over the group, in order, x scale). One group at a
// time from the value `from` (a group's start).
inline void rmsDecimatePlain(float* y, int32_t from, int32_t length, int32_t d, int32_t shift, float scale)
{
    for (int32_t s0 = from; s0 < length; s0 += d) {
        const int32_t end = std::min(s0 + d, length);
        float value = 0.0f;
        for (int32_t i = s0; i < end; ++i) value += y[i] * y[i];
        y[s0 >> shift] = std::sqrt(value * scale);
    }
}

// Eight whole groups a step (d a multiple of 8, d = 2^shift >= 8; the
// processor must have AVX), lane l the group g0 + l: each 8 x 8 block of
// values turned so that one register holds the eight groups' i-th values.
// The group starts written are at most g0 + 7, below every value a later
// step reads. Returns the value reached.
__attribute__((target("avx"))) inline int32_t rmsDecimateEight(float* y, int32_t length, int32_t d,
                                                               int32_t shift, float scale)
{
    int32_t s0 = 0;
    alignas(32) float sums[8];
    for (; s0 + 8 * d <= length; s0 += 8 * d) {
        __m256 acc = _mm256_setzero_ps();
        for (int32_t c = 0; c < d; c += 8) {
            const float* p = y + s0 + c;
            const __m256 r0 = _mm256_loadu_ps(p);
            const __m256 r1 = _mm256_loadu_ps(p + d);
            const __m256 r2 = _mm256_loadu_ps(p + 2 * d);
            const __m256 r3 = _mm256_loadu_ps(p + 3 * d);
            const __m256 r4 = _mm256_loadu_ps(p + 4 * d);
            const __m256 r5 = _mm256_loadu_ps(p + 5 * d);
            const __m256 r6 = _mm256_loadu_ps(p + 6 * d);
            const __m256 r7 = _mm256_loadu_ps(p + 7 * d);
            const __m256 t0 = _mm256_unpacklo_ps(r0, r1);
            const __m256 t1 = _mm256_unpackhi_ps(r0, r1);
            const __m256 t2 = _mm256_unpacklo_ps(r2, r3);
            const __m256 t3 = _mm256_unpackhi_ps(r2, r3);
            const __m256 t4 = _mm256_unpacklo_ps(r4, r5);
            const __m256 t5 = _mm256_unpackhi_ps(r4, r5);
            const __m256 t6 = _mm256_unpacklo_ps(r6, r7);
            const __m256 t7 = _mm256_unpackhi_ps(r6, r7);
            const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44);
            const __m256 u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
            const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44);
            const __m256 u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
            const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44);
            const __m256 u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
            const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44);
            const __m256 u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
            // Column i of the block: the groups' values c + i.
            const __m256 v[8] = {_mm256_permute2f128_ps(u0, u4, 0x20), _mm256_permute2f128_ps(u1, u5, 0x20),
                                 _mm256_permute2f128_ps(u2, u6, 0x20), _mm256_permute2f128_ps(u3, u7, 0x20),
                                 _mm256_permute2f128_ps(u0, u4, 0x31), _mm256_permute2f128_ps(u1, u5, 0x31),
                                 _mm256_permute2f128_ps(u2, u6, 0x31), _mm256_permute2f128_ps(u3, u7, 0x31)};
            for (int32_t i = 0; i < 8; ++i) acc = _mm256_add_ps(acc, _mm256_mul_ps(v[i], v[i]));
        }
        _mm256_store_ps(sums, acc);
        for (int32_t l = 0; l < 8; ++l) y[(s0 + l * d) >> shift] = std::sqrt(sums[l] * scale);
    }
    return s0;
}

// All the groups, eight a step where it may be (see above), else one at a
// time.
inline void rmsDecimate(float* y, int32_t length, int32_t d, int32_t shift, float scale, bool wide)
{
    int32_t s0 = 0;
    if (wide && d >= 8 && d % 8 == 0 && shift >= 0 && shift < 31 && d == (1 << shift))
        s0 = rmsDecimateEight(y, length, d, shift, scale);
    rmsDecimatePlain(y, s0, length, d, shift, scale);
}

}  // namespace velorin
