#include "dsp/LimitToReference.h"

#include <immintrin.h>

#include <cmath>

#include "core/CpuFeatures.h"
#include "dsp/BinLimiters.h"
#include "platform/VectorForms.h"

namespace velorin {

namespace {

constexpr float kGuard = 1e-8f;

const bool wideLimits = wideRegistersAvailable();

// limitBins<kReferenceWide>'s limitPair on four bins: (re, im) v against
// the reference magnitudes, with the inverse magnitudes in both lanes of
// each bin.
template <bool ScaleOut>
__attribute__((target("avx"))) inline void limitPairsEight(float* b, __m256 v, __m256 limit, __m256 inverse,
                                                           __m256 factor, __m256 outScale)
{
    limit = _mm256_mul_ps(limit, factor);
    const __m256 g = _mm256_min_ps(_mm256_mul_ps(limit, inverse), _mm256_set1_ps(1.0f));  // NaN: 1
    if constexpr (ScaleOut)
        _mm256_storeu_ps(b, _mm256_mul_ps(_mm256_mul_ps(v, g), outScale));
    else
        _mm256_storeu_ps(b, _mm256_mul_ps(v, g));
}

// re^2 + im^2 of bins (k, k+1, k+4, k+5 | k+2, k+3, k+6, k+7) of the eight in
// v0 (bins k .. k+3) and v1 (k+4 .. k+7), as binPowers forms each lane.
__attribute__((target("avx"))) inline __m256 binPowersEight(__m256 v0, __m256 v1)
{
    const __m256 re = _mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 im = _mm256_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
    return _mm256_add_ps(_mm256_mul_ps(re, re), _mm256_mul_ps(im, im));
}

// Eight bins from b against the reference bins from s: the estimates of
// limitBins' four-bin step lane by lane, the unpacks putting each bin's
// estimates back beside its values.
template <bool ScaleOut>
__attribute__((target("avx"))) inline void limitEightBins(float* b, const float* s, __m256 f, __m256 os)
{
    const __m256 v0 = _mm256_loadu_ps(b);
    const __m256 v1 = _mm256_loadu_ps(b + 8);
    const __m256 inverse = _mm256_rcp_ps(_mm256_rcp_ps(_mm256_rsqrt_ps(binPowersEight(v0, v1))));
    const __m256 reference = _mm256_rcp_ps(
        _mm256_rsqrt_ps(binPowersEight(_mm256_loadu_ps(s), _mm256_loadu_ps(s + 8))));
    limitPairsEight<ScaleOut>(b, v0, _mm256_unpacklo_ps(reference, reference),
                              _mm256_unpacklo_ps(inverse, inverse), f, os);
    limitPairsEight<ScaleOut>(b + 8, v1, _mm256_unpackhi_ps(reference, reference),
                              _mm256_unpackhi_ps(inverse, inverse), f, os);
}

// The first bins of limitBins<kReferenceWide, ScaleOut> (bins at most
// `bins`), sixteen and then eight a step; returns the bins done.
template <bool ScaleOut>
__attribute__((target("avx"))) int32_t limitReferenceEight(int32_t bins, float* x, const float* y,
                                                           float factor, float outScale)
{
    const __m256 f = _mm256_set1_ps(factor);
    const __m256 os = _mm256_set1_ps(outScale);
    int32_t k = 0;
    for (; k + 16 <= bins; k += 16) {
        limitEightBins<ScaleOut>(x + 2 * k, y + 2 * k, f, os);
        limitEightBins<ScaleOut>(x + 2 * k + 16, y + 2 * k + 16, f, os);
    }
    if (k + 8 <= bins) {
        limitEightBins<ScaleOut>(x + 2 * k, y + 2 * k, f, os);
        k += 8;
    }
    return k;
}

// limitBins<kReferenceWide, ScaleOut> over an n-point spectrum: the wide
// steps first where they run, the bins left (fewer than eight) by limitBins
// itself, which treats each bin as over the whole row.
template <bool ScaleOut>
void limitReferenceEstimated(int32_t n, float* x, const float* y, float factor, float outScale)
{
    constexpr BinLimitRow kRow = binlimit::kReferenceWide;
    const int32_t bins = binlimit::binCount<kRow>(n);
    const int32_t done = wideLimits ? limitReferenceEight<ScaleOut>(bins, x, y, factor, outScale) : 0;
    const int32_t left = bins - done;
    if (left == 0) return;
    float* const b = x + 2 * done;
    const float* const s = y + 2 * done;
    if (left == 1) {
        // One bin: limitBins' last step (a row of two values has no bins).
        binlimit::limitBinEstimated<kRow>(b, s, factor);
        if constexpr (ScaleOut) {
            b[0] *= outScale;
            b[1] *= outScale;
        }
        return;
    }
    limitBins<kRow, ScaleOut>(2 * left, b, s, factor, outScale);
}

}  // namespace

void limitToReference(int32_t count, float* x, const float* y, float factor)
{
    limitReferenceEstimated<false>(count, x, y, factor, 1.0f);
}

void limitToReferenceGuarded(int32_t count, float* x, const float* y, float factor)
{
    limitBins<binlimit::kReferenceGuarded>(count, x, y, factor);
}

void limitToReference256(float* x, const float* y, float factor)
{
    limitReferenceEstimated<false>(256, x, y, factor, 1.0f);
}

void limitToReferenceBySwitch(int32_t count, float* x, const float* y, float factor)
{
    if (useSse)
        limitToReference(count, x, y, factor);
    else
        limitToReferenceGuarded(count, x, y, factor);
}

void limitNyquistToReference(float* x, const float* y, float factor)
{
    *x *= std::fmin(factor * (std::fabs(*y) + kGuard) / (std::fabs(*x) + kGuard), 1.0f);
}

void limitToReferenceWithNyquist(int32_t n, float* x, const float* y, float factor)
{
    limitToReferenceBySwitch(n, x, y, factor);
    if (n >= 2) limitNyquistToReference(x + n, y + n, factor);
}

void limitToReferenceWithNyquistScaledOut(int32_t n, float* x, const float* y, float factor, float outScale)
{
    int32_t treated = 0;  // values the bin limit has scaled
    if (useSse) {
        limitReferenceEstimated<true>(n, x, y, factor, outScale);
        treated = 2 * binlimit::binCount<binlimit::kReferenceWide>(n);
    } else {
        limitBins<binlimit::kReferenceGuarded, true>(n, x, y, factor, outScale);
        treated = 2 * binlimit::binCount<binlimit::kReferenceGuarded>(n);
    }
    for (int32_t i = treated; i < n; ++i) x[i] *= outScale;
    if (n >= 2) limitNyquistToReference(x + n, y + n, factor);
    x[n] *= outScale;
    x[n + 1] *= outScale;
}

}  // namespace velorin
