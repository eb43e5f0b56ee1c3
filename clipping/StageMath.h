// Small helpers the clipper's source files share: the full-scale level,
// rounding of bin counts and lengths, float copies, block energies and the
// frame rows' suffix maxima.
#pragma once

#include <emmintrin.h>
#include <xmmintrin.h>

#include <algorithm>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace velorin::stagemath {

constexpr float kFullScale = 32768.0f;

// Up to the next multiple of 8.
inline int32_t roundUp8(int32_t x)
{
    return (x + 7) & ~7;
}

// To the nearest integer, halves upwards.
inline int32_t rounded(float x)
{
    return static_cast<int32_t>(std::floor(x + 0.5f));
}

// n floats (overlapping ranges allowed; nothing for n <= 0 or dst == src).
inline void copyFloats(float* dst, const float* src, int32_t n)
{
    if (n > 0 && dst != src) std::memmove(dst, src, static_cast<size_t>(n) * sizeof(float));
}

// The bin of hz in a transform of `size` at rate fs, truncated, within
// 0..top; a negative or not-a-number frequency gives bin 0.
inline int32_t binWithin(float hz, float size, float fs, int32_t top)
{
    const float b = hz * size / fs;
    if (!(b > 0.0f)) return 0;
    if (!(b < static_cast<float>(top))) return top;
    return static_cast<int32_t>(b);
}

// Sum of squares of n samples, accumulated in float.
inline float energyOf(const float* x, int32_t n)
{
    float e = 0.0f;
    for (int32_t i = 0; i < n; ++i) e += x[i] * x[i];
    return e;
}

// The magnitudes sqrt(re^2 + im^2) of the packed bins k .. k + 3 (floats
// 2k .. 2k + 7), each with the plain form's squares, sum and root.
inline __m128 binMagnitudes4(const float* x, int32_t k)
{
    const __m128 a = _mm_loadu_ps(x + 2 * k);
    const __m128 b = _mm_loadu_ps(x + 2 * k + 4);
    const __m128 re = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 im = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im)));
}

// out[k] = the largest of +0 and level[k .. top] for k = top down to 0, a
// level that is not a number passed over (as std::max(mx, level[k]) from
// mx = +0). The levels are square roots of sums from +0, never -0, so after
// each is taken to max(level, +0) (a not-a-number to +0) the maximum is the
// same in any order: four bins a step from the top, each block's own
// suffix maxima in two shifted steps, then the block above's.
inline void suffixMaxima(const float* level, int32_t top, float* out)
{
    float mx = 0.0f;
    int32_t k = top;
    for (; k >= 0 && (k + 1) % 4 != 0; --k) {
        mx = std::max(mx, level[k]);
        out[k] = mx;
    }
    __m128 carry = _mm_set1_ps(mx);
    const __m128 zero = _mm_setzero_ps();
    for (k -= 3; k >= 0; k -= 4) {
        const __m128 v = _mm_max_ps(_mm_loadu_ps(level + k), zero);
        const __m128 pairs = _mm_max_ps(v, _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(v), 4)));
        const __m128 block = _mm_max_ps(pairs, _mm_castsi128_ps(_mm_srli_si128(_mm_castps_si128(pairs), 8)));
        const __m128 suffix = _mm_max_ps(block, carry);
        _mm_storeu_ps(out + k, suffix);
        carry = _mm_shuffle_ps(suffix, suffix, _MM_SHUFFLE(0, 0, 0, 0));
    }
}

// The frame limits' ceiling pairs: for k = 0 .. top, v = m[k] taken to
// std::max(v, m[k - 1]) (k > 0), then std::max(v, m[k + 1]) (k < top),
// times 2, 1.75, 1.5, 1.25 for k < 4, written to both floats of pair k.
// Bins 4 .. top - 1 four a step: std::max(a, b) is MAXPS(b, a), so a
// not-a-number neighbour leaves v and a not-a-number v stays.
inline void neighbourCeilingPairs(const float* m, int32_t top, float* row)
{
    const float boost[4] = {2.0f, 1.75f, 1.5f, 1.25f};
    auto one = [&](int32_t k) {
        float v = m[k];
        if (k > 0) v = std::max(v, m[k - 1]);
        if (k < top) v = std::max(v, m[k + 1]);
        if (k < 4) v *= boost[k];
        row[2 * k] = row[2 * k + 1] = v;
    };
    int32_t k = 0;
    for (; k <= top && k < 4; ++k) one(k);
    for (; k + 4 <= top; k += 4) {
        const __m128 v = _mm_max_ps(_mm_loadu_ps(m + k + 1),
                                    _mm_max_ps(_mm_loadu_ps(m + k - 1), _mm_loadu_ps(m + k)));
        _mm_storeu_ps(row + 2 * k, _mm_unpacklo_ps(v, v));
        _mm_storeu_ps(row + 2 * k + 4, _mm_unpackhi_ps(v, v));
    }
    for (; k <= top; ++k) one(k);
}

// The STFT frame rows' ceiling pairs from magnitudes m[0 .. bins - 1]
// (bins >= 1): big[0] = std::max(+0, m[0]) and big[k] = std::max(m[k - 1],
// m[k]), value k = std::max(big[k], big[k + 1]) (the last one big[bins - 1]),
// times 2, 1.75, 1.5, 1.25 for k < 4, written to both floats of pair k.
// Values 4 .. bins - 2 four a step, std::max(a, b) as MAXPS(b, a).
inline void neighbourPairCeilings(const float* m, int32_t bins, float* ceiling)
{
    const float boost[4] = {2.0f, 1.75f, 1.5f, 1.25f};
    auto big = [m](int32_t k) { return k == 0 ? std::max(0.0f, m[0]) : std::max(m[k - 1], m[k]); };
    auto one = [&](int32_t k) {
        float v = k + 1 < bins ? std::max(big(k), big(k + 1)) : big(k);
        if (k < 4) v *= boost[k];
        ceiling[2 * k] = ceiling[2 * k + 1] = v;
    };
    int32_t k = 0;
    for (; k < bins && k < 4; ++k) one(k);
    for (; k + 5 <= bins; k += 4) {
        const __m128 below = _mm_loadu_ps(m + k - 1);
        const __m128 at = _mm_loadu_ps(m + k);
        const __m128 above = _mm_loadu_ps(m + k + 1);
        const __m128 v = _mm_max_ps(_mm_max_ps(above, at), _mm_max_ps(at, below));
        _mm_storeu_ps(ceiling + 2 * k, _mm_unpacklo_ps(v, v));
        _mm_storeu_ps(ceiling + 2 * k + 4, _mm_unpackhi_ps(v, v));
    }
    for (; k < bins; ++k) one(k);
}

// Both floats of pair k = m[k] for k < bins, four a step.
inline void magnitudePairs(const float* m, int32_t bins, float* row)
{
    int32_t k = 0;
    for (; k + 4 <= bins; k += 4) {
        const __m128 v = _mm_loadu_ps(m + k);
        _mm_storeu_ps(row + 2 * k, _mm_unpacklo_ps(v, v));
        _mm_storeu_ps(row + 2 * k + 4, _mm_unpackhi_ps(v, v));
    }
    for (; k < bins; ++k) row[2 * k] = row[2 * k + 1] = m[k];
}

}  // namespace velorin::stagemath
