// The bass boost's sine of four clamped arguments in 256-bit registers,
// bit for bit the C library's sinf over every float in [-pi/2, pi/2] (see
// the exhaustive test in BassBoostTest.cpp).
//
// The library's single-precision sine works in double: below 2^-12 it
// returns its argument; otherwise the quadrant n = ((int)(x 2/pi 2^24) +
// 2^23) >> 24 (-1, 0 or 1 here) picks the odd polynomial of x (n = 0) or
// the even one of x - n pi/2 (n = +-1, negated for n = -1, exactly as the
// library's negated table gives it), and the double result is rounded to
// float. Four values that share the polynomial take that one alone. The
// library's build may fuse its multiply-adds; these are taken as a product
// and a sum (the build never fuses), so the double results may differ by a
// few units in their last place. Where that could move the float rounding
// (the result within 2^-40 of its size of a rounding boundary) or the
// argument lies outside the range (NaN), `toLibrary` says so and the
// caller takes the library's value for the four.
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace velorin {

__attribute__((target("avx"))) inline __m256d bassSineOdd(__m256d x)
{
    const __m256d x2 = _mm256_mul_pd(x, x);
    const __m256d x3 = _mm256_mul_pd(x, x2);
    const __m256d s1 = _mm256_add_pd(_mm256_set1_pd(0x1.1107605230bc4p-7),
                                     _mm256_mul_pd(x2, _mm256_set1_pd(-0x1.994eb3774cf24p-13)));
    const __m256d x7 = _mm256_mul_pd(x3, x2);
    const __m256d s = _mm256_add_pd(x, _mm256_mul_pd(x3, _mm256_set1_pd(-0x1.555545995a603p-3)));
    return _mm256_add_pd(s, _mm256_mul_pd(x7, s1));
}

__attribute__((target("avx"))) inline __m256d bassSineEven(__m256d r)
{
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d r4 = _mm256_mul_pd(r2, r2);
    const __m256d c2 = _mm256_add_pd(_mm256_set1_pd(-0x1.6c087e89a359dp-10),
                                     _mm256_mul_pd(r2, _mm256_set1_pd(0x1.99343027bf8c3p-16)));
    const __m256d c1 = _mm256_add_pd(_mm256_set1_pd(0x1p0),
                                     _mm256_mul_pd(r2, _mm256_set1_pd(-0x1.ffffffd0c621cp-2)));
    const __m256d r6 = _mm256_mul_pd(r4, r2);
    const __m256d c = _mm256_add_pd(c1, _mm256_mul_pd(r4, _mm256_set1_pd(0x1.55553e1068f19p-5)));
    return _mm256_add_pd(c, _mm256_mul_pd(r6, c2));
}

__attribute__((target("avx"))) inline __m128 bassSineFour(__m128 y, bool& toLibrary)
{
    const __m256d x = _mm256_cvtps_pd(y);
    // The quadrant: ((int)q + 2^23) >> 24 with q = x 2/pi 2^24 and the
    // conversion truncating is 1 where q >= 2^23 and -1 where q <= -(2^23 + 1).
    const __m256d q = _mm256_mul_pd(x, _mm256_set1_pd(0x1.45F306DC9C883p+23));
    const __m256d up = _mm256_cmp_pd(q, _mm256_set1_pd(0x1p23), _CMP_GE_OQ);
    const __m256d down = _mm256_cmp_pd(q, _mm256_set1_pd(-0x1.000002p23), _CMP_LE_OQ);
    const __m256d usesEven = _mm256_or_pd(up, down);
    const int evens = _mm256_movemask_pd(usesEven);
    __m256d result;
    if (evens == 0) {
        result = bassSineOdd(x);
    } else {
        // r = x - n pi/2 (n pi/2 exact for n = +-1, +0 for n = 0); n = -1
        // takes the even polynomial negated.
        const __m256d halfPi = _mm256_set1_pd(0x1.921FB54442D18p0);
        const __m256d quarter = _mm256_or_pd(
            _mm256_and_pd(up, halfPi), _mm256_and_pd(down, _mm256_xor_pd(halfPi, _mm256_set1_pd(-0.0))));
        const __m256d even = _mm256_xor_pd(bassSineEven(_mm256_sub_pd(x, quarter)),
                                           _mm256_and_pd(down, _mm256_set1_pd(-0.0)));
        result = evens == 0xf ? even : _mm256_blendv_pd(bassSineOdd(x), even, usesEven);
    }
    const __m128 rounded = _mm256_cvtpd_ps(result);
    // The rounding is safe where both ends of result +- 2^-40 |result| round alike.
    const __m256d margin = _mm256_mul_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), result),
                                         _mm256_set1_pd(0x1p-40));
    const __m128 below = _mm256_cvtpd_ps(_mm256_sub_pd(result, margin));
    const __m128 above = _mm256_cvtpd_ps(_mm256_add_pd(result, margin));
    const __m128i magnitude = _mm_and_si128(_mm_castps_si128(y), _mm_set1_epi32(0x7fffffff));
    // Below 2^-12 the argument itself; above pi/2 (the float 1.5707964) or NaN: the library.
    const __m128i tiny = _mm_cmplt_epi32(magnitude, _mm_set1_epi32(0x39800000));
    const __m128i outside = _mm_cmpgt_epi32(magnitude, _mm_set1_epi32(0x3fc90fdb));
    const __m128i unsafe = _mm_andnot_si128(
        tiny,
        _mm_or_si128(outside, _mm_xor_si128(_mm_cmpeq_epi32(_mm_castps_si128(below), _mm_castps_si128(above)),
                                            _mm_set1_epi32(-1))));
    toLibrary = _mm_movemask_epi8(unsafe) != 0;
    return _mm_castsi128_ps(_mm_or_si128(_mm_and_si128(tiny, _mm_castps_si128(y)),
                                         _mm_andnot_si128(tiny, _mm_castps_si128(rounded))));
}

}  // namespace velorin
