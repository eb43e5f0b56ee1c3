// The smallest gain over a range of a row, as the one-value loop
// v = min(v, x[i]) from v = 1 gives it (std::min: x[i] replaces v only when
// it is smaller, so NaN values are passed over and of equal values the first
// stays), taken four or eight values a vector.
#pragma once

#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "platform/VectorForms.h"

namespace velorin {

// The one-value loop over [lo, hi), of g[i], or of g[i] * q[i] when q is
// given; 1 for an empty range.
inline float rowMinimumPlain(const float* g, const float* q, int32_t lo, int32_t hi)
{
    float v = 1.0f;
    for (int32_t i = lo; i < hi; ++i) v = std::min(v, q ? g[i] * q[i] : g[i]);
    return v;
}

// The values after i, one at a time, into v; a minimum of zero is taken
// again by the one-value loop over the whole range.
inline float rowMinimumRest(const float* g, const float* q, int32_t lo, int32_t i, int32_t hi, float v)
{
    for (; i < hi; ++i) v = std::min(v, q ? g[i] * q[i] : g[i]);
    return v == 0.0f ? rowMinimumPlain(g, q, lo, hi) : v;
}

// The same value, four values a vector. Each lane keeps the first of its
// smallest values (MINPS(x, v) is x < v ? x : v, so a lane is never NaN);
// values that compare equal have the same bits but for +0 and -0, so the
// lanes may be joined in any order and a minimum of zero, which only the
// order of the values decides, is taken by the one-value loop.
inline float rowMinimumFour(const float* g, const float* q, int32_t lo, int32_t hi)
{
    int32_t i = lo;
    float v = 1.0f;
    if (hi - lo >= 8) {
        __m128 m = _mm_set1_ps(1.0f);
        if (q)
            for (; i + 4 <= hi; i += 4)
                m = _mm_min_ps(_mm_mul_ps(_mm_loadu_ps(g + i), _mm_loadu_ps(q + i)), m);
        else
            for (; i + 4 <= hi; i += 4) m = _mm_min_ps(_mm_loadu_ps(g + i), m);
        m = _mm_min_ps(m, _mm_movehl_ps(m, m));
        m = _mm_min_ss(m, _mm_shuffle_ps(m, m, 1));
        v = _mm_cvtss_f32(m);
    }
    return rowMinimumRest(g, q, lo, i, hi, v);
}

// The same value, eight values a vector (the processor must have AVX), by
// the same rule.
__attribute__((target("avx"))) inline float rowMinimumEight(const float* g, const float* q, int32_t lo,
                                                            int32_t hi)
{
    int32_t i = lo;
    float v = 1.0f;
    if (hi - lo >= 16) {
        __m256 m = _mm256_set1_ps(1.0f);
        if (q)
            for (; i + 8 <= hi; i += 8)
                m = _mm256_min_ps(_mm256_mul_ps(_mm256_loadu_ps(g + i), _mm256_loadu_ps(q + i)), m);
        else
            for (; i + 8 <= hi; i += 8) m = _mm256_min_ps(_mm256_loadu_ps(g + i), m);
        __m128 h = _mm_min_ps(_mm256_castps256_ps128(m), _mm256_extractf128_ps(m, 1));
        h = _mm_min_ps(h, _mm_movehl_ps(h, h));
        h = _mm_min_ss(h, _mm_shuffle_ps(h, h, 1));
        v = _mm_cvtss_f32(h);
    }
    return rowMinimumRest(g, q, lo, i, hi, v);
}

// The same value by the widest form the processor runs.
inline float rowMinimum(const float* g, const float* q, int32_t lo, int32_t hi)
{
    return wideRegistersAvailable() ? rowMinimumEight(g, q, lo, hi) : rowMinimumFour(g, q, lo, hi);
}

}  // namespace velorin
