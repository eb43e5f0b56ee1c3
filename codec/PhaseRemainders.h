// Phase remainders of the codec's clocks, bit for bit those of the library's
// remainder (std::fmod) followed by the wrap into range, but without the
// library call on the values the clocks take.
#pragma once

#include <cmath>
#include <cstdint>

namespace velorin {

// v modulo 1 in [0, 1]. On (-1, 2) the remainder is v, v - 1 or v + 1
// (v - 1 is exact there, and the remainder of a negative v is v itself
// before the 1 is added).
inline float unitPhaseRemainder(float v)
{
    if (v >= 0.0f && v < 1.0f) return v;
    if (v >= 1.0f && v < 2.0f) return v - 1.0f;
    if (v > -1.0f && v < 0.0f) return v + 1.0f;
    v = std::fmod(v, 1.0f);
    return v < 0 ? v + 1.0f : v;
}

// Pilot cycles modulo 4 as a float in [0, 4). For cycles in [0, 2^62) the
// remainder is cycles - 4k with k the whole part of cycles / 4, and exact
// (a whole multiple of the spacing of doubles at cycles, below 4).
inline float pilotCyclesModulo4(double cycles)
{
    double c;
    if (cycles >= 0.0 && cycles < 4611686018427387904.0) {
        const auto whole = static_cast<int64_t>(cycles * 0.25);
        c = cycles - 4.0 * static_cast<double>(whole);
    } else {
        c = std::fmod(cycles, 4.0);
    }
    if (c < 0.0) c += 4.0;
    const float f = static_cast<float>(c);
    return f < 4.0f ? f : 0.0f;
}

}  // namespace velorin
