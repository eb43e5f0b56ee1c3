#include "dsp/LimitToReference.h"

#include <emmintrin.h>

#include <cmath>

#include "dsp/SseMath.h"
#include "framework/base/CpuFeatures.h"

namespace velorin {

namespace {

constexpr float kGuard = 1e-8f;

// min(factor x |Y| / |X|, 1) with the estimates: |Y| as rcp(rsqrt(|Y|^2))
// (0 for a silent Y), 1/|X| as rsqrt(|X|^2) (+inf for a silent X); the
// SSE minimum gives 1 when the product is not a number.
inline float estimatedGain(float xr, float xi, float yr, float yi, float factor)
{
    const float yMagnitude = approxSqrt(yr * yr + yi * yi);
    const float xInverse = approxRsqrt(xr * xr + xi * xi);
    return sseMin(factor * yMagnitude * xInverse, 1.0f);
}

}  // namespace

void limitToReference(int32_t count, float* x, const float* y, float factor)
{
    const int32_t bins = count / 2;
    const __m128 f = _mm_set1_ps(factor);
    const __m128 one = _mm_set1_ps(1.0f);
    int32_t k = 0;
    for (; k + 4 <= bins; k += 4) {
        const __m128 x0 = _mm_loadu_ps(x + 2 * k);
        const __m128 x1 = _mm_loadu_ps(x + 2 * k + 4);
        const __m128 y0 = _mm_loadu_ps(y + 2 * k);
        const __m128 y1 = _mm_loadu_ps(y + 2 * k + 4);
        const __m128 xr = _mm_shuffle_ps(x0, x1, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 xi = _mm_shuffle_ps(x0, x1, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 yr = _mm_shuffle_ps(y0, y1, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 yi = _mm_shuffle_ps(y0, y1, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 x2 = _mm_add_ps(_mm_mul_ps(xr, xr), _mm_mul_ps(xi, xi));
        const __m128 y2 = _mm_add_ps(_mm_mul_ps(yr, yr), _mm_mul_ps(yi, yi));
        const __m128 yMagnitude = _mm_rcp_ps(_mm_rsqrt_ps(y2));
        const __m128 ratio = _mm_mul_ps(_mm_mul_ps(f, yMagnitude), _mm_rsqrt_ps(x2));
        const __m128 g = _mm_min_ps(ratio, one);
        _mm_storeu_ps(x + 2 * k, _mm_mul_ps(x0, _mm_unpacklo_ps(g, g)));
        _mm_storeu_ps(x + 2 * k + 4, _mm_mul_ps(x1, _mm_unpackhi_ps(g, g)));
    }
    for (; k < bins; ++k) {
        const float g = estimatedGain(x[2 * k], x[2 * k + 1], y[2 * k], y[2 * k + 1], factor);
        x[2 * k] *= g;
        x[2 * k + 1] *= g;
    }
}

void limitToReferenceGuarded(int32_t count, float* x, const float* y, float factor)
{
    const int32_t bins = count / 2;
    for (int32_t k = 0; k < bins; ++k) {
        float* a = x + 2 * k;
        const float* b = y + 2 * k;
        const float xMagnitude = std::sqrt(a[0] * a[0] + a[1] * a[1]);
        const float yMagnitude = std::sqrt(b[0] * b[0] + b[1] * b[1]);
        const float g = std::fmin((yMagnitude + kGuard) * factor / (xMagnitude + kGuard), 1.0f);
        a[0] *= g;
        a[1] *= g;
    }
}

void limitToReference256(float* x, const float* y, float factor)
{
    limitToReference(256, x, y, factor);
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

}  // namespace velorin
