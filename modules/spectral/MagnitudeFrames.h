// Magnitudes as the spectral processors take them: the square root as a
// reciprocal-square-root estimate refined by one Newton step (exactly 0 for
// 0), and the descending sort of a frame's values.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include <xmmintrin.h>

#include "dsp/SseMath.h"

namespace velorin {

// About sqrt(x) (relative error near 1e-7); 0 gives 0. The estimate takes
// a subnormal x for 0 (its reciprocal square root is +inf, and the Newton
// step would make that -inf): those take the exact square root.
inline float refinedSqrt(float x)
{
    if (x == 0.0f) return 0.0f;
    if (x > 0.0f && x < std::numeric_limits<float>::min()) return std::sqrt(x);
    float r = approxRsqrt(x);
    r = r * (1.5f - 0.5f * x * r * r);
    return x * r;
}

inline float refinedMagnitude(float re, float im)
{
    return refinedSqrt(re * re + im * im);
}

// refinedSqrt of four values, lane by lane the same operations (the packed
// estimate RSQRTPS gives RSQRTSS's estimate per lane).
inline __m128 refinedSqrt4(__m128 x)
{
    const __m128 zero = _mm_setzero_ps();
    __m128 r = _mm_rsqrt_ps(x);
    r = _mm_mul_ps(
        r, _mm_sub_ps(_mm_set1_ps(1.5f), _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), x), r), r)));
    const __m128 refined = _mm_mul_ps(x, r);
    const __m128 subnormal = _mm_and_ps(_mm_cmpgt_ps(x, zero),
                                        _mm_cmplt_ps(x, _mm_set1_ps(std::numeric_limits<float>::min())));
    const __m128 v = _mm_or_ps(_mm_and_ps(subnormal, _mm_sqrt_ps(x)), _mm_andnot_ps(subnormal, refined));
    return _mm_andnot_ps(_mm_cmpeq_ps(x, zero), v);
}

// refinedMagnitude of four bins (real and imaginary parts in lanes), each
// lane rounded as the one-bin form.
inline __m128 refinedMagnitudes(__m128 re, __m128 im)
{
    return refinedSqrt4(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im)));
}

// Bins k .. k + 3 of an interleaved spectrum through refinedMagnitudes.
inline __m128 refinedMagnitudesAt(const float* spectrum, int32_t k)
{
    const __m128 lo = _mm_loadu_ps(spectrum + 2 * k);
    const __m128 hi = _mm_loadu_ps(spectrum + 2 * k + 4);
    return refinedMagnitudes(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)),
                             _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
}

// values[0 .. count - 1] into descending order (in place; at most 513 values).
void sortDescending(float* values, int32_t count);

}  // namespace velorin
