#include "dsp/LimitToReference.h"

#include <cmath>

#include "core/CpuFeatures.h"
#include "dsp/BinLimiters.h"

namespace velorin {

namespace {

constexpr float kGuard = 1e-8f;

}  // namespace

void limitToReference(int32_t count, float* x, const float* y, float factor)
{
    limitBins<binlimit::kReferenceWide>(count, x, y, factor);
}

void limitToReferenceGuarded(int32_t count, float* x, const float* y, float factor)
{
    limitBins<binlimit::kReferenceGuarded>(count, x, y, factor);
}

void limitToReference256(float* x, const float* y, float factor)
{
    limitBins<binlimit::kReferenceWide>(256, x, y, factor);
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

}  // namespace velorin
