// Magnitudes as the spectral processors take them: the square root as a
// reciprocal-square-root estimate refined by one Newton step (exactly 0 for
// 0), and the descending sort of a frame's values.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include <immintrin.h>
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

// refinedSqrt4 in eight lanes, each lane the same operations (the packed
// estimate VRSQRTPS gives RSQRTPS's estimate per lane); the comparisons'
// results are those of the 128-bit predicates.
__attribute__((target("avx"))) inline __m256 refinedSqrt8(__m256 x)
{
    const __m256 zero = _mm256_setzero_ps();
    __m256 r = _mm256_rsqrt_ps(x);
    r = _mm256_mul_ps(
        r, _mm256_sub_ps(_mm256_set1_ps(1.5f),
                         _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(0.5f), x), r), r)));
    const __m256 refined = _mm256_mul_ps(x, r);
    const __m256 subnormal = _mm256_and_ps(
        _mm256_cmp_ps(x, zero, _CMP_GT_OQ),
        _mm256_cmp_ps(x, _mm256_set1_ps(std::numeric_limits<float>::min()), _CMP_LT_OQ));
    const __m256 v = _mm256_or_ps(_mm256_and_ps(subnormal, _mm256_sqrt_ps(x)),
                                  _mm256_andnot_ps(subnormal, refined));
    return _mm256_andnot_ps(_mm256_cmp_ps(x, zero, _CMP_EQ_OQ), v);
}

// Bins k .. k + 7 of an interleaved spectrum in two registers: lo holds
// bins k, k + 1 | k + 4, k + 5 and hi bins k + 2, k + 3 | k + 6, k + 7, so
// that each half is the four-bin form's two loads.
__attribute__((target("avx"))) inline void binsOfEight(const float* spectrum, int32_t k, __m256& lo,
                                                       __m256& hi)
{
    const float* p = spectrum + 2 * k;
    lo = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p)), _mm_loadu_ps(p + 8), 1);
    hi = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + 4)), _mm_loadu_ps(p + 12), 1);
}

// refinedMagnitudes of the eight bins in lo and hi (binsOfEight's layout),
// each half the four-bin form's bins and operations. False (nothing made)
// where a value is NaN: which of two NaN a sum passes on is left to the
// compiled code in the four-bin form, so those bins take that form.
__attribute__((target("avx"))) inline bool refinedMagnitudesOfEight(__m256 lo, __m256 hi, __m256& out)
{
    if (_mm256_movemask_ps(
            _mm256_or_ps(_mm256_cmp_ps(lo, lo, _CMP_UNORD_Q), _mm256_cmp_ps(hi, hi, _CMP_UNORD_Q))))
        return false;
    const __m256 re = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 im = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
    out = refinedSqrt8(_mm256_add_ps(_mm256_mul_ps(re, re), _mm256_mul_ps(im, im)));
    return true;
}

// values[0 .. count - 1] into descending order (in place; at most 513 values).
void sortDescending(float* values, int32_t count);

}  // namespace velorin
