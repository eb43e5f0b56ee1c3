// Shared window builders of the short-time FFT stages. Each fills a
// caller-owned float array of the given length in place and keeps no state.
// All arithmetic is single precision; every computed edge value is floored at
// 1e-13 before it is scaled or squared, so no fade or Hann entry is 0.
#pragma once

#include <cstdint>

namespace velorin {

// Complementary fade window with raised-cosine edges taken to the power 1.71:
// a rising edge of 2*(fadeLength/2) entries, ones in the middle and the
// mirrored falling edge. A fade length of 0 or 1 gives all ones. Rising and
// falling edges of frames overlapping by the edge length sum to exactly 1.
// The fade length must not exceed the length.
void buildFadeWindow(float* window, int32_t length, int32_t fadeLength);

// buildFadeWindow with the length fixed at 1,024 entries.
void buildFadeWindow1024(float* window, int32_t fadeLength);

// With squaredHann set: the squared Hann window sin^4((2i+1)pi/(2n)) of the
// length (fade length ignored; nothing is written for a length below 1).
// Otherwise exactly buildFadeWindow(window, length, fadeLength).
void buildFadeWindowOrHann(float* window, int32_t length, int32_t fadeLength, bool squaredHann);

// Raised-cosine fade-in over fadeLength entries, ones in the middle, mirrored
// fade-out. Within an edge entry i + entry (fadeLength-1-i) = 1. The fade
// length must not exceed the length.
void buildRaisedCosineWindow(float* window, int32_t length, int32_t fadeLength);

}  // namespace velorin
