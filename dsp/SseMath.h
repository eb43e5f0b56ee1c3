// Scalar forms of the SSE arithmetic the processing kernels are written in.
//
// The minimum and maximum follow the rule of MINSS/MAXSS: the second operand
// is the result unless the first one wins the comparison, so a NaN in either
// operand yields the second operand. std::min and std::max order their
// operands the other way and must not stand in for these.
//
// The approximate reciprocal and reciprocal square root are the processor's
// 12-bit estimates (RCPSS, RSQRTSS): relative error below 1.5 * 2^-12. Tests
// compare their results with tolerances, never exactly.
//
// Below them, the exact four-lane steps the vector loops share.
#pragma once

#include <emmintrin.h>

namespace velorin {

// MINSS: a when a < b, else b (b when either is NaN).
inline float sseMin(float a, float b)
{
    return a < b ? a : b;
}
// MAXSS: a when a > b, else b (b when either is NaN).
inline float sseMax(float a, float b)
{
    return a > b ? a : b;
}

// RCPSS: about 1/x.
inline float approxRcp(float x)
{
    return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
}
// RSQRTSS: about 1/sqrt(x).
inline float approxRsqrt(float x)
{
    return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
}
// The square root as the kernels take it, rcp(rsqrt(x)): about sqrt(x) for
// x > 0; 0 gives 0 (rsqrt(0) is +inf, whose reciprocal is 0).
inline float approxSqrt(float x)
{
    return approxRcp(approxRsqrt(x));
}

// |v| in each lane (std::fabs: the sign bit cleared, NaN kept).
inline __m128 lanesAbs(__m128 v)
{
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
}
// |magnitude| with the sign bit of sign, in each lane (std::copysign).
inline __m128 lanesCopySign(__m128 magnitude, __m128 sign)
{
    const __m128 bit = _mm_set1_ps(-0.0f);
    return _mm_or_ps(_mm_andnot_ps(bit, magnitude), _mm_and_ps(bit, sign));
}
// a where the lane's mask is set, else b.
inline __m128 lanesSelect(__m128 mask, __m128 a, __m128 b)
{
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
// p[0], p[1] in the low lanes, the high lanes zero (MOVQ; p need only be
// a float's alignment, which a load through a double pointer is not).
inline __m128 loadTwoFloats(const float* p)
{
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
// re^2 + im^2 of the four packed complex bins in (v0, v1), each in its own
// lane, as the scalar x[2k] * x[2k] + x[2k + 1] * x[2k + 1].
inline __m128 binPowers(__m128 v0, __m128 v1)
{
    const __m128 re = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 im = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im));
}

}  // namespace velorin
