#include "clipping/SideLimitKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

#include "platform/VectorForms.h"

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

bool limitSideWide = true;

__attribute__((target("avx"))) inline __m256 pickWide(__m256 mask, __m256 yes, __m256 no)
{
    return _mm256_or_ps(_mm256_and_ps(mask, yes), _mm256_andnot_ps(mask, no));
}

// The side limit of eight values (two base samples) whose norm and cap
// lanes are given: the four-lane form's operations lane by lane. (The
// picks stay and/andnot/or: GCC turns a blend of a compare's mask into a
// branch per lane here.)
__attribute__((target("avx"))) inline void limitEightValues(float* pa, float* pb, __m256 norm, __m256 cap,
                                                            __m256 levels)
{
    const __m256 two = _mm256_set1_ps(2.0f);
    const __m256 signBit = _mm256_set1_ps(-0.0f);
    const __m256 negativeCap = _mm256_xor_ps(signBit, cap);
    const __m256 l = _mm256_loadu_ps(pa);
    const __m256 r = _mm256_loadu_ps(pb);
    const __m256 sum = _mm256_add_ps(l, r);
    const __m256 diff = _mm256_sub_ps(l, r);
    const __m256 p = _mm256_mul_ps(_mm256_min_ps(two, _mm256_mul_ps(_mm256_andnot_ps(signBit, sum), norm)),
                                   levels);
    const __m256 q = _mm256_mul_ps(p, _mm256_set1_ps(0.990099f));
    const __m256 belowKnee = _mm256_cmp_ps(q, _mm256_set1_ps(0.3535f), _CMP_LT_OS);
    const __m256 line = _mm256_add_ps(_mm256_mul_ps(_mm256_set1_ps(0.70710677f), q),
                                      _mm256_set1_ps(0.34412062f));
    // Every lane below the knee picks the line: no square root to take.
    const __m256 g = _mm256_movemask_ps(belowKnee) == 0xff ? line
                                                           : pickWide(belowKnee, line, _mm256_sqrt_ps(q));
    const __m256 allowed = _mm256_mul_ps(_mm256_sub_ps(two, _mm256_mul_ps(_mm256_set1_ps(1.277f), g)),
                                         _mm256_set1_ps(0.85f));
    const __m256 d = _mm256_andnot_ps(
        signBit,
        _mm256_mul_ps(_mm256_mul_ps(_mm256_mul_ps(diff, _mm256_set1_ps(0.98039216f)), levels), norm));
    const __m256 limited = _mm256_cmp_ps(allowed, d, _CMP_LT_OS);
    __m256 lo = l;
    __m256 ro = r;
    // No lane limited: each keeps its l and r, and the quotient is not needed.
    if (_mm256_movemask_ps(limited) != 0) {
        const __m256 t = _mm256_mul_ps(_mm256_div_ps(allowed, d), diff);
        const __m256 half = _mm256_set1_ps(0.5f);
        lo = pickWide(limited, _mm256_mul_ps(_mm256_add_ps(sum, t), half), l);
        ro = pickWide(limited, _mm256_mul_ps(_mm256_sub_ps(sum, t), half), r);
    }
    _mm256_storeu_ps(pa, _mm256_min_ps(cap, _mm256_max_ps(negativeCap, lo)));
    _mm256_storeu_ps(pb, _mm256_min_ps(cap, _mm256_max_ps(negativeCap, ro)));
}

// Four base samples' values v (one a lane) spread to base samples 0 and 1
// (four lanes each) in the first and 2 and 3 in the second.
struct SpreadPairs {
    __m256 first;
    __m256 second;
};

__attribute__((target("avx"))) inline SpreadPairs spreadPairs(__m128 v)
{
    const __m256 both = _mm256_insertf128_ps(_mm256_castps128_ps256(v), v, 1);
    return {_mm256_permutevar_ps(both, _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1)),
            _mm256_permutevar_ps(both, _mm256_setr_epi32(2, 2, 2, 2, 3, 3, 3, 3))};
}

// Four base samples (sixteen values) a step: each base sample's norm and cap
// as the four-lane form takes them (N[j] / 8192 and 8192 C[j] as one product
// each, lane by lane). Returns the base samples done (count rounded down to
// a multiple of four).
template <bool HasNormal, bool HasCeiling>
__attribute__((target("avx"))) int32_t limitSideQuads(float* a, float* b, int32_t count, const float* normal,
                                                      const float* ceiling, float level)
{
    const __m256 levels = _mm256_set1_ps(level);
    const __m128 normScale = _mm_set1_ps(0.00012207031f);
    const __m128 capScale = _mm_set1_ps(8192.0f);
    const __m256 plainNorm = _mm256_set1_ps(1.0f * 0.00012207031f);
    const __m256 plainCap = _mm256_set1_ps(1.0f * 8192.0f);
    int32_t j = 0;
    for (; j + 4 <= count; j += 4) {
        SpreadPairs norm{plainNorm, plainNorm};
        SpreadPairs cap{plainCap, plainCap};
        if constexpr (HasNormal) norm = spreadPairs(_mm_mul_ps(_mm_loadu_ps(normal + j), normScale));
        if constexpr (HasCeiling) cap = spreadPairs(_mm_mul_ps(_mm_loadu_ps(ceiling + j), capScale));
        limitEightValues(a + 4 * j, b + 4 * j, norm.first, cap.first, levels);
        limitEightValues(a + 4 * j + 8, b + 4 * j + 8, norm.second, cap.second, levels);
    }
    return j;
}

// Two base samples a step in 256-bit registers (lanes 0-3 base sample j,
// 4-7 j + 1), four where four remain: the same operations lane by lane as
// the four-lane form, so the same bits. Returns the base samples done
// (count rounded down to even).
__attribute__((target("avx"))) int32_t
limitSidePairWide(float* a, float* b, int32_t count, const float* normal, const float* ceiling, float level)
{
    int32_t j;
    if (normal && ceiling)
        j = limitSideQuads<true, true>(a, b, count, normal, ceiling, level);
    else if (normal)
        j = limitSideQuads<true, false>(a, b, count, normal, ceiling, level);
    else if (ceiling)
        j = limitSideQuads<false, true>(a, b, count, normal, ceiling, level);
    else
        j = limitSideQuads<false, false>(a, b, count, normal, ceiling, level);
    if (j + 2 <= count) {
        const __m128 n = _mm_setr_ps(normal ? normal[j] : 1.0f, normal ? normal[j + 1] : 1.0f, 0.0f, 0.0f);
        const __m128 c = _mm_setr_ps(ceiling ? ceiling[j] : 1.0f, ceiling ? ceiling[j + 1] : 1.0f, 0.0f,
                                     0.0f);
        const SpreadPairs norm = spreadPairs(_mm_mul_ps(n, _mm_set1_ps(0.00012207031f)));
        const SpreadPairs cap = spreadPairs(_mm_mul_ps(c, _mm_set1_ps(8192.0f)));
        limitEightValues(a + 4 * j, b + 4 * j, norm.first, cap.first, _mm256_set1_ps(level));
        j += 2;
    }
    return j;
}

// Groups of eight; returns the count done and leaves the groups' largest
// ratio folded into *largest (MAXPS as the four-lane form takes it).
__attribute__((target("avx"))) int32_t largestEnvelopeRatioWide(const float* x, const float* envelope,
                                                                int32_t count, float* largest)
{
    const __m256 scale = _mm256_set1_ps(32768.0f);
    const __m256 smallest = _mm256_set1_ps(1e-9f);
    const __m256 signBit = _mm256_set1_ps(-0.0f);
    __m256 lanes = _mm256_set1_ps(*largest);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 limit = _mm256_max_ps(smallest, _mm256_mul_ps(scale, _mm256_loadu_ps(envelope + i)));
        lanes = _mm256_max_ps(_mm256_div_ps(_mm256_andnot_ps(signBit, _mm256_loadu_ps(x + i)), limit), lanes);
    }
    alignas(32) float lane[8];
    _mm256_store_ps(lane, lanes);
    for (const float v : lane) *largest = std::max(*largest, v);
    return i;
}

}  // namespace

void limitSidePair(float* a, float* b, int32_t count, const float* normal, const float* ceiling, float level)
{
    if (limitSideWide && wideRegistersAvailable()) {
        const int32_t done = limitSidePairWide(a, b, count, normal, ceiling, level);
        a += 4 * done;
        b += 4 * done;
        count -= done;
        if (normal) normal += done;
        if (ceiling) ceiling += done;
    }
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
    int32_t i = 0;
    if (limitSideWide && wideRegistersAvailable()) i = largestEnvelopeRatioWide(x, envelope, count, &largest);
    const __m128 scale = _mm_set1_ps(32768.0f);
    const __m128 smallest = _mm_set1_ps(1e-9f);
    __m128 lanes = _mm_set1_ps(largest);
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

bool useWideSideLimit(bool on)
{
    limitSideWide = on;
    return on && wideRegistersAvailable();
}

}  // namespace velorin
