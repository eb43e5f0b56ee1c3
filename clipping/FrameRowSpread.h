// The frame rows' spread of a frame's magnitudes m[0 .. top] into a ceiling
// row of (value, value) pairs: upward, row_k = max(m_k, al ((k - 1) / size)
// row_k-1) from k = 2 (rows 0 and 1 are m_0 and m_1) and row_top = 0; then,
// below cutTop (when cutTop >= 1), downward d_k = max(m_k, al ((k + 1) /
// size) d_k+1) from d_cutTop-1 = max(m_cutTop-1, al ((top + 1) / size)
// m_min(cutTop, top)), each row value the smaller of the two. top is at most
// kMaxFrameRowTop; values past pair top are not written.
#pragma once

#include <cstdint>

namespace velorin {

constexpr int32_t kMaxFrameRowTop = 512;

void spreadFrameRow(float* row, const float* m, int32_t top, int32_t size, int32_t cutTop, float al);

// The same in two parts, for the frames of one size and spread factor:
// the coefficients al (j / size), j = 0 .. top + 1 (kFrameRowCoefficients
// floats at most), made once, then the spread of each frame with them.
constexpr int32_t kFrameRowCoefficients = kMaxFrameRowTop + 2;
void frameRowCoefficients(float* coefficient, int32_t top, int32_t size, float al);
void spreadFrameRowWith(float* row, const float* m, int32_t top, int32_t cutTop, const float* coefficient);

}  // namespace velorin
