#include "dsp/LimitToReference.h"

#include <cmath>

#include "core/CpuFeatures.h"
#include "dsp/BinLimiters.h"
#include "dsp/BinLimitersWide.h"
#include "platform/VectorForms.h"

namespace velorin {

namespace {

constexpr float kGuard = 1e-8f;

const bool wideLimits = wideRegistersAvailable();

// limitBins<kReferenceWide, ScaleOut> over an n-point spectrum, eight bins
// a step where the processor has AVX (the same bits).
template <bool ScaleOut>
void limitReferenceEstimated(int32_t n, float* x, const float* y, float factor, float outScale)
{
    constexpr BinLimitRow kRow = binlimit::kReferenceWide;
    if (wideLimits)
        binlimit::limitEightRow<kRow, ScaleOut>(n, x, y, factor, outScale);
    else
        limitBins<kRow, ScaleOut>(n, x, y, factor, outScale);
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
