// A 32-bit FNV-1a hash over the bits of float outputs: the check of a change
// that must keep a stage's results bit for bit (the value fits a counter).
// The hashes depend on the FFT plans: compare them only between runs with
// VELORIN_BENCH_ESTIMATED=1 (estimated plans are the same on every run;
// measured plans follow this machine's wisdom file and timing).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velorin {

inline constexpr uint32_t kHashStart = 2166136261u;

inline uint32_t hashFloats(uint32_t h, const float* v, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        uint32_t bits;
        std::memcpy(&bits, v + i, sizeof bits);
        h = (h ^ bits) * 16777619u;
    }
    return h;
}

}  // namespace velorin
