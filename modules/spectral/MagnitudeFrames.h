// Magnitudes as the spectral processors take them: the square root as a
// reciprocal-square-root estimate refined by one Newton step (exactly 0 for
// 0), and the descending sort of a frame's values.
#pragma once

#include <cstdint>

#include "dsp/SseMath.h"

namespace velorin {

// About sqrt(x) (relative error near 1e-7); 0 gives 0.
inline float refinedSqrt(float x)
{
    if (x == 0.0f)
        return 0.0f;
    float r = approxRsqrt(x);
    r = r * (1.5f - 0.5f * x * r * r);
    return x * r;
}

inline float refinedMagnitude(float re, float im)
{
    return refinedSqrt(re * re + im * im);
}

// values[0 .. count - 1] into descending order (in place; at most 513 values).
void sortDescending(float* values, int32_t count);

}  // namespace velorin
