// The smallest gain over a range of a row, as the one-value loop
// v = min(v, x[i]) from v = 1 gives it (std::min: x[i] replaces v only when
// it is smaller, so NaN values are passed over and of equal values the first
// stays), taken four values a vector.
#pragma once

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>

namespace velorin {

// The one-value loop over [lo, hi), of g[i], or of g[i] * q[i] when q is
// given; 1 for an empty range.
inline float rowMinimumPlain(const float* g, const float* q, int32_t lo, int32_t hi)
{
    float v = 1.0f;
    for (int32_t i = lo; i < hi; ++i) v = std::min(v, q ? g[i] * q[i] : g[i]);
    return v;
}

// The same value. Each lane keeps the first of its smallest values
// (MINPS(x, v) is x < v ? x : v); values that compare equal have the same
// bits but for +0 and -0, so a minimum of zero, which only the order of the
// values decides, is taken by the one-value loop.
inline float rowMinimum(const float* g, const float* q, int32_t lo, int32_t hi)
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
    for (; i < hi; ++i) v = std::min(v, q ? g[i] * q[i] : g[i]);
    return v == 0.0f ? rowMinimumPlain(g, q, lo, hi) : v;
}

}  // namespace velorin
