// Small arithmetic helpers of the AGC engine's set-up and block stages.
// The set-up floors and caps settings with atLeast/atMost, which send a NaN
// to the bound (a NaN setting then acts as its floor or cap); the kernels
// use the SSE-rule sseMin/sseMax of dsp/SseMath.h instead.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace velorin::engine {

// x when x >= lo, else lo (also for NaN).
inline float atLeast(float x, float lo)
{
    return x >= lo ? x : lo;
}
// x when x <= hi, else hi (also for NaN).
inline float atMost(float x, float hi)
{
    return x <= hi ? x : hi;
}
inline float clampTo(float x, float lo, float hi)
{
    return atMost(atLeast(x, lo), hi);
}

// 20 log10(x), computed as 8.685889 ln(x).
inline float lg(float x)
{
    return 8.685889f * std::log(x);
}
// 10^(0.05 x): a level in dB as a factor.
inline float fromDb(float x)
{
    return std::pow(10.0f, 0.05f * x);
}

// The integer part of x (toward zero) when it lies in [lo, hi]; lo below
// and for NaN, hi above.
inline int32_t truncatedIn(float x, int32_t lo, int32_t hi)
{
    if (!(x >= static_cast<float>(lo))) return lo;
    if (x >= static_cast<float>(hi)) return hi;
    return static_cast<int32_t>(x);
}

inline bool sameBits(float a, float b)
{
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
}

// The neutral side input: 4224 ones, read-only, shared by every engine.
inline constexpr int32_t kUnitRow = 4224;
alignas(64) inline constexpr std::array<float, kUnitRow> kUnitSideInput = [] {
    std::array<float, kUnitRow> a{};
    for (float& v : a) v = 1.0f;
    return a;
}();

}  // namespace velorin::engine
