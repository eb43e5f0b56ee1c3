// The three forms of the limiter's per-sample gain knee: the kernel template
// takes one of them, chosen once per block. The wide forms compute the same
// values four at a time (the same operations in the same order per lane).
#pragma once

#include <emmintrin.h>

namespace velorin {

// g: the limiting gain after its cap; x: the share of unity gain.
struct HardKnee {
    static float apply(float g, float) { return g; }
    static __m128 apply(__m128 g, __m128) { return g; }
};
struct ReciprocalKnee {
    static float apply(float g, float x) { return 1.0f / ((1.0f - x) / g + x); }
    static __m128 apply(__m128 g, __m128 x)
    {
        const __m128 one = _mm_set1_ps(1.0f);
        return _mm_div_ps(one, _mm_add_ps(_mm_div_ps(_mm_sub_ps(one, x), g), x));
    }
};
struct LinearKnee {
    static float apply(float g, float x) { return g * (1.0f - x) + x; }
    static __m128 apply(__m128 g, __m128 x)
    {
        return _mm_add_ps(_mm_mul_ps(g, _mm_sub_ps(_mm_set1_ps(1.0f), x)), x);
    }
};

}  // namespace velorin
