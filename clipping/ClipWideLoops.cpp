#include "clipping/ClipWideLoops.h"

#include <immintrin.h>

#include <atomic>

#include "dsp/BinLimiters.h"
#include "dsp/SseMath.h"
#include "platform/VectorForms.h"

namespace velorin {

namespace {

std::atomic<bool> wideClipLoops{true};

// limitBins' limitPair: two bins' (re, im) v against their limits, with the
// inverse magnitudes in both lanes of each bin.
template <bool Scaled, bool ScaleOut>
__attribute__((target("avx"))) inline void limitPairs(float* b, __m256 v, __m256 limit, __m256 inverse,
                                                      __m256 factor, __m256 outScale)
{
    if constexpr (Scaled) limit = _mm256_mul_ps(limit, factor);
    const __m256 g = _mm256_min_ps(_mm256_mul_ps(limit, inverse), _mm256_set1_ps(1.0f));  // NaN: 1
    if constexpr (ScaleOut)
        _mm256_storeu_ps(b, _mm256_mul_ps(_mm256_mul_ps(v, g), outScale));
    else
        _mm256_storeu_ps(b, _mm256_mul_ps(v, g));
}

template <bool Scaled, bool ScaleOut>
__attribute__((target("avx"))) inline void limitPairsNarrow(float* b, __m128 v, __m128 limit, __m128 inverse,
                                                            float factor, float outScale)
{
    if constexpr (Scaled) limit = _mm_mul_ps(limit, _mm_set1_ps(factor));
    const __m128 g = _mm_min_ps(_mm_mul_ps(limit, inverse), _mm_set1_ps(1.0f));
    if constexpr (ScaleOut)
        _mm_storeu_ps(b, _mm_mul_ps(_mm_mul_ps(v, g), _mm_set1_ps(outScale)));
    else
        _mm_storeu_ps(b, _mm_mul_ps(v, g));
}

template <bool Scaled, bool ScaleOut>
__attribute__((target("avx"))) void limitEight(int32_t n, float* x, const float* ceiling, float factor,
                                               float outScale)
{
    constexpr BinLimitRow kRow = Scaled ? binlimit::kCeilingScaledWide : binlimit::kCeilingUnscaledWide;
    const int32_t bins = binlimit::binCount<kRow>(n);
    const __m256 f = _mm256_set1_ps(factor);
    const __m256 os = _mm256_set1_ps(outScale);
    int32_t k = 0;
    for (; k + 8 <= bins; k += 8) {
        float* b = x + 2 * k;
        const float* s = ceiling + 2 * k;
        // v0: bins k .. k+3, v1: k+4 .. k+7. The shuffles take the re and im
        // parts of bins (k, k+1, k+4, k+5 | k+2, k+3, k+6, k+7); the
        // unpacks put each bin's inverse magnitude back beside its values.
        const __m256 v0 = _mm256_loadu_ps(b);
        const __m256 v1 = _mm256_loadu_ps(b + 8);
        const __m256 re = _mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
        const __m256 im = _mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
        const __m256 powers = _mm256_add_ps(_mm256_mul_ps(re, re), _mm256_mul_ps(im, im));
        const __m256 inverse = _mm256_rcp_ps(_mm256_rcp_ps(_mm256_rsqrt_ps(powers)));
        limitPairs<Scaled, ScaleOut>(b, v0, _mm256_loadu_ps(s), _mm256_unpacklo_ps(inverse, inverse), f, os);
        limitPairs<Scaled, ScaleOut>(b + 8, v1, _mm256_loadu_ps(s + 8), _mm256_unpackhi_ps(inverse, inverse),
                                     f, os);
    }
    // The rest as the four-bin form: four, then a pair, then one by one.
    const auto limitFour = [&](int32_t at, bool upperHalf) {
        float* b = x + 2 * at;
        const float* s = ceiling + 2 * at;
        const __m128 v0 = _mm_loadu_ps(b);
        const __m128 v1 = upperHalf ? _mm_loadu_ps(b + 4) : v0;
        const __m128 s0 = _mm_loadu_ps(s);
        const __m128 inverse = _mm_rcp_ps(_mm_rcp_ps(_mm_rsqrt_ps(binPowers(v0, v1))));
        limitPairsNarrow<Scaled, ScaleOut>(b, v0, s0, _mm_unpacklo_ps(inverse, inverse), factor, outScale);
        if (upperHalf)
            limitPairsNarrow<Scaled, ScaleOut>(b + 4, v1, _mm_loadu_ps(s + 4),
                                               _mm_unpackhi_ps(inverse, inverse), factor, outScale);
    };
    for (; k + 4 <= bins; k += 4) limitFour(k, true);
    if (k + 2 <= bins) {
        limitFour(k, false);
        k += 2;
    }
    for (; k < bins; ++k) {
        binlimit::limitBinEstimated<kRow>(x + 2 * k, ceiling + 2 * k, factor);
        if constexpr (ScaleOut) {
            x[2 * k] *= outScale;
            x[2 * k + 1] *= outScale;
        }
    }
}

__attribute__((target("avx"))) int32_t bandLevelsEight(const float* power, int32_t count, int32_t width,
                                                       float* level)
{
    constexpr int32_t kSums = 4;
    constexpr int32_t kBlock = 8 * kSums;
    int32_t k = 0;
    for (; k + kBlock <= count; k += kBlock) {
        __m256 sum[kSums];
        for (int32_t g = 0; g < kSums; ++g) sum[g] = _mm256_setzero_ps();
        for (int32_t m = 0; m < width; ++m) {
            for (int32_t g = 0; g < kSums; ++g)
                sum[g] = _mm256_add_ps(sum[g], _mm256_loadu_ps(power + k + 8 * g + m));
        }
        for (int32_t g = 0; g < kSums; ++g) _mm256_storeu_ps(level + k + 8 * g, _mm256_sqrt_ps(sum[g]));
    }
    return k;
}

}  // namespace

int32_t bandLevelsWide(const float* power, int32_t count, int32_t width, float* level)
{
    return bandLevelsEight(power, count, width, level);
}

bool useWideClipLoops(bool on)
{
    wideClipLoops.store(on, std::memory_order_relaxed);
    return wideClipLoopsRun();
}

bool wideClipLoopsRun()
{
    return wideClipLoops.load(std::memory_order_relaxed) && wideRegistersAvailable();
}

void limitCeilingWide(int32_t n, float* x, const float* ceiling, float factor, bool scaled)
{
    if (scaled)
        limitEight<true, false>(n, x, ceiling, factor, 1.0f);
    else
        limitEight<false, false>(n, x, ceiling, factor, 1.0f);
}

void limitCeilingWideScaledOut(int32_t n, float* x, const float* ceiling, float factor, float outScale,
                               bool scaled)
{
    if (scaled)
        limitEight<true, true>(n, x, ceiling, factor, outScale);
    else
        limitEight<false, true>(n, x, ceiling, factor, outScale);
}

}  // namespace velorin
