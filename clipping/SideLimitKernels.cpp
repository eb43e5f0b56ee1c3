#include "clipping/SideLimitKernels.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace velorin {

namespace {

inline __m128 pick(__m128 mask, __m128 yes, __m128 no)
{
    return _mm_or_ps(_mm_and_ps(mask, yes), _mm_andnot_ps(mask, no));
}

inline __m128 absolute(__m128 v)
{
    return _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
}

}  // namespace

void limitSidePair(float* a, float* b, int32_t count, const float* normal, const float* ceiling, float level)
{
    const __m128 two = _mm_set1_ps(2.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 levels = _mm_set1_ps(level);
    const __m128 qScale = _mm_set1_ps(0.990099f);
    const __m128 knee = _mm_set1_ps(0.3535f);
    const __m128 slope = _mm_set1_ps(0.70710677f);
    const __m128 offset = _mm_set1_ps(0.34412062f);
    const __m128 gScale = _mm_set1_ps(1.277f);
    const __m128 allowedScale = _mm_set1_ps(0.85f);
    const __m128 sideScale = _mm_set1_ps(0.98039216f);
    for (int32_t j = 0; j < count; ++j) {
        // The four samples of base sample j share its norm and cap.
        const __m128 norm = _mm_set1_ps((normal ? normal[j] : 1.0f) * 0.00012207031f);
        const float capValue = (ceiling ? ceiling[j] : 1.0f) * 8192.0f;
        const __m128 cap = _mm_set1_ps(capValue);
        const __m128 negativeCap = _mm_set1_ps(-capValue);
        float* const pa = a + 4 * j;
        float* const pb = b + 4 * j;
        const __m128 l = _mm_loadu_ps(pa);
        const __m128 r = _mm_loadu_ps(pb);
        const __m128 sum = _mm_add_ps(l, r);
        const __m128 diff = _mm_sub_ps(l, r);
        // min(v, 2) is (2 < v ? 2 : v), MINPS(2, v).
        const __m128 p = _mm_mul_ps(_mm_min_ps(two, _mm_mul_ps(absolute(sum), norm)), levels);
        const __m128 q = _mm_mul_ps(p, qScale);
        const __m128 g = pick(_mm_cmplt_ps(q, knee), _mm_add_ps(_mm_mul_ps(slope, q), offset),
                              _mm_sqrt_ps(q));
        const __m128 allowed = _mm_mul_ps(_mm_sub_ps(two, _mm_mul_ps(gScale, g)), allowedScale);
        const __m128 d = absolute(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(diff, sideScale), levels), norm));
        const __m128 limited = _mm_cmplt_ps(allowed, d);
        const __m128 t = _mm_mul_ps(_mm_div_ps(allowed, d), diff);
        const __m128 lo = pick(limited, _mm_mul_ps(_mm_add_ps(sum, t), half), l);
        const __m128 ro = pick(limited, _mm_mul_ps(_mm_sub_ps(sum, t), half), r);
        // clamp(v, -cap, cap) is min(max(v, -cap), cap): MAXPS(-cap, v), then MINPS(cap, .).
        _mm_storeu_ps(pa, _mm_min_ps(cap, _mm_max_ps(negativeCap, lo)));
        _mm_storeu_ps(pb, _mm_min_ps(cap, _mm_max_ps(negativeCap, ro)));
    }
}

float largestEnvelopeRatio(const float* x, const float* envelope, int32_t count, float largest)
{
    // max(largest, v) is (largest < v ? v : largest), MAXPS(v, largest): a
    // ratio that is not a number leaves the lane's value. The lanes' values
    // are maxima of the same set whatever the order.
    const __m128 scale = _mm_set1_ps(32768.0f);
    const __m128 smallest = _mm_set1_ps(1e-9f);
    __m128 lanes = _mm_set1_ps(largest);
    int32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 limit = _mm_max_ps(smallest, _mm_mul_ps(scale, _mm_loadu_ps(envelope + i)));
        lanes = _mm_max_ps(_mm_div_ps(absolute(_mm_loadu_ps(x + i)), limit), lanes);
    }
    alignas(16) float lane[4];
    _mm_store_ps(lane, lanes);
    for (const float v : lane) largest = std::max(largest, v);
    for (; i < count; ++i) {
        const float limit = std::max(32768.0f * envelope[i], 1e-9f);
        largest = std::max(largest, std::fabs(x[i]) / limit);
    }
    return largest;
}

}  // namespace velorin
