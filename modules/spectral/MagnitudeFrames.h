// Magnitudes as the spectral processors take them: the square root as a
// reciprocal-square-root estimate refined by one Newton step (exactly 0 for
// 0), and the descending sort of a frame's values.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "dsp/SseMath.h"

namespace velorin {

// About sqrt(x) (relative error near 1e-7); 0 gives 0. The estimate takes
// a subnormal x for 0 (its reciprocal square root is +inf, and the Newton
// step would make that -inf): those take the exact square root.
inline float refinedSqrt(float x)
{
    if (x == 0.0f) return 0.0f;
    if (x > 0.0f && x < std::numeric_limits<float>::min()) return std::sqrt(x);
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
