// Small helpers the clipper's source files share: the full-scale level,
// rounding of bin counts and lengths, float copies and block energies.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace velorin::stagemath {

constexpr float kFullScale = 32768.0f;

// Up to the next multiple of 8.
inline int32_t roundUp8(int32_t x)
{
    return (x + 7) & ~7;
}

// To the nearest integer, halves upwards.
inline int32_t rounded(float x)
{
    return static_cast<int32_t>(std::floor(x + 0.5f));
}

// n floats (overlapping ranges allowed; nothing for n <= 0 or dst == src).
inline void copyFloats(float* dst, const float* src, int32_t n)
{
    if (n > 0 && dst != src) std::memmove(dst, src, static_cast<size_t>(n) * sizeof(float));
}

// The bin of hz in a transform of `size` at rate fs, truncated, within
// 0..top; a negative or not-a-number frequency gives bin 0.
inline int32_t binWithin(float hz, float size, float fs, int32_t top)
{
    const float b = hz * size / fs;
    if (!(b > 0.0f)) return 0;
    if (!(b < static_cast<float>(top))) return top;
    return static_cast<int32_t>(b);
}

// Sum of squares of n samples, accumulated in float.
inline float energyOf(const float* x, int32_t n)
{
    float e = 0.0f;
    for (int32_t i = 0; i < n; ++i) e += x[i] * x[i];
    return e;
}

}  // namespace velorin::stagemath
