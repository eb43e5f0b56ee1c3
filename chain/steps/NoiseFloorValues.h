// The noise floor's values against denormal arithmetic: r / 65,536 x 1e-9
// for r = rand_r(&seed) & 0xFFFF, with the C library's rand_r generator
// (three steps of x -> 1103515245 x + 12345 a call) written out here, so
// that the values come four at a time without a call a sample.
#pragma once

#include <atomic>
#include <cstdint>

namespace velorin::steps {

// The factor of r: 1 / 65,536 x 1e-9.
inline constexpr float kNoiseFloorScale = 1.5258789e-14f;

// `count` values into `out`, the seed advanced as `count` calls of rand_r
// advance it.
void noiseFloorValues(uint32_t& seed, float* out, int32_t count);

// Whether eight values a step come from 256-bit integer lanes where the
// processor has AVX2 (the same values; off keeps the four scalar lanes, for
// the tests).
inline std::atomic<bool> noiseFloorWideLanes{true};

}  // namespace velorin::steps
