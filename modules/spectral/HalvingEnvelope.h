// One pass of a halving envelope, four bins at a time: every result the
// largest of its own value and half the result before it, upward (each bin
// at least half its lower neighbour's result) or downward. For values that
// are not NaN, not negative and, where not zero, far from the smallest
// normal numbers, every halving is exact and the results equal those of the
// bin-by-bin chain bit for bit. `count` is a multiple of 4.
#pragma once

#include <cstdint>
#include <type_traits>

#include <emmintrin.h>

namespace velorin {

// The pass over values made group by group: load(i) gives the four values
// at i .. i + 3 and store(i, v) takes the four results there (groups in
// the pass's order).
template <bool Upward, class Load, class Store>
inline void halvingPassOf(Load load, Store store, int32_t count)
{
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 quarter = _mm_set1_ps(0.25f);
    const __m128 carried = Upward ? _mm_setr_ps(0.5f, 0.25f, 0.125f, 0.0625f)
                                  : _mm_setr_ps(0.0625f, 0.125f, 0.25f, 0.5f);
    // The group moved by one or two bins away from where the pass starts.
    auto along = [](__m128 v, auto bins) {
        const __m128i x = _mm_castps_si128(v);
        if constexpr (Upward)
            return _mm_castsi128_ps(_mm_slli_si128(x, 4 * decltype(bins)::value));
        else
            return _mm_castsi128_ps(_mm_srli_si128(x, 4 * decltype(bins)::value));
    };
    __m128 carry = _mm_setzero_ps();
    for (int32_t g = 0; g < count; g += 4) {
        const int32_t i = Upward ? g : count - 4 - g;
        __m128 v = load(i);
        v = _mm_max_ps(v, _mm_mul_ps(half, along(v, std::integral_constant<int, 1>{})));
        v = _mm_max_ps(v, _mm_mul_ps(quarter, along(v, std::integral_constant<int, 2>{})));
        v = _mm_max_ps(v, _mm_mul_ps(carried, carry));
        store(i, v);
        carry = Upward ? _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3))
                       : _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
    }
}

template <bool Upward>
inline void halvingPass(const float* from, float* to, int32_t count)
{
    halvingPassOf<Upward>([from](int32_t i) { return _mm_loadu_ps(from + i); },
                          [to](int32_t i, __m128 v) { _mm_storeu_ps(to + i, v); }, count);
}

}  // namespace velorin
