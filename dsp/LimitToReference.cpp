#include "dsp/LimitToReference.h"

#include <cmath>

#include "dsp/BinLimiters.h"
#include "framework/base/CpuFeatures.h"

namespace velorin {

void limitToReferenceGuarded(int32_t n, float* x, const float* reference, float factor)
{
    limitBins<binlimit::kReferenceGuarded>(n, x, reference, factor);
}

void limitToReference(int32_t n, float* x, const float* reference, float factor)
{
    limitBins<binlimit::kReferenceWide>(n, x, reference, factor);
}

void limitToReference256(float* x, const float* reference, float factor)
{
    limitBins<binlimit::kReferenceWide>(256, x, reference, factor);
}

void limitToReferenceWithNyquist(int32_t n, float* x, const float* reference, float factor)
{
    if (useSse)
        limitToReference(n, x, reference, factor);
    else
        limitToReferenceGuarded(n, x, reference, factor);
    if (n < 2)
        return;
    float& xn = x[n];
    const float yn = reference[n];
    xn *= std::fmin(1.0f, (std::fabs(yn) + binlimit::kGuard) * factor / (std::fabs(xn) + binlimit::kGuard));
}

} // namespace velorin
