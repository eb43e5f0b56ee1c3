// The reciprocal and root of the band gain loops, as a policy: the
// processor's 12-bit estimates in the loops themselves, true division and
// roots where a test compares a loop with an exact reference. Each policy
// has a scalar, a four-lane and an eight-lane form.
#pragma once

#include <immintrin.h>
#include <xmmintrin.h>

#include <cmath>

#include "dsp/SseMath.h"

namespace velorin {

// The loops' reciprocal and root: the processor's estimates.
struct ApproxKernelMath {
    static float rcp(float x) { return approxRcp(x); }
    static float sqrt(float x) { return approxSqrt(x); }
    static __m128 rcp4(__m128 x) { return _mm_rcp_ps(x); }
    // rcp(rsqrt(x)): 0 gives 0.
    static __m128 sqrt4(__m128 x) { return _mm_rcp_ps(_mm_rsqrt_ps(x)); }
    // The eight-lane forms (where the processor has AVX): each lane the
    // four-lane form's estimate.
    __attribute__((target("avx"))) static __m256 rcp8(__m256 x) { return _mm256_rcp_ps(x); }
    __attribute__((target("avx"))) static __m256 sqrt8(__m256 x) { return _mm256_rcp_ps(_mm256_rsqrt_ps(x)); }
};

// True division and roots, for comparisons with a reference.
struct ExactKernelMath {
    static float rcp(float x) { return 1.0f / x; }
    static float sqrt(float x) { return std::sqrt(x); }
    static __m128 rcp4(__m128 x) { return _mm_div_ps(_mm_set1_ps(1.0f), x); }
    static __m128 sqrt4(__m128 x) { return _mm_sqrt_ps(x); }
    __attribute__((target("avx"))) static __m256 rcp8(__m256 x)
    {
        return _mm256_div_ps(_mm256_set1_ps(1.0f), x);
    }
    __attribute__((target("avx"))) static __m256 sqrt8(__m256 x) { return _mm256_sqrt_ps(x); }
};

}  // namespace velorin
