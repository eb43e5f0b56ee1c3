// The look-ahead smoothing's row passes, for one channel's row or two side
// by side: a centred moving average of 2w + 1 values (fewer at the ends)
// and the look-ahead minimum. Each row's running sum is a chain of
// dependent additions; two rows interleaved keep the adder busy while
// every value is computed as for the row alone.
#pragma once

#include <cstdint>

namespace velorin {

// d0[i] = the mean of s0[i - w .. i + w] within [0, n), and the same for
// s1 into d1 when s1 is given; no row may overlap another.
void movingAverageRows(const float* s0, float* d0, const float* s1, float* d1, int32_t n, int32_t w);

// The same on four rows of one length side by side: d[r] from s[r] for
// r = 0 .. 3, each value as the row alone gives it; no row may overlap
// another.
void movingAverageQuad(const float* const* s, float* const* d, int32_t n, int32_t w);

// g[i] = min(g[i], g[i + a]) for i < n - a, then min(g[i], g[n - 1]) up to n.
void lookAheadMinimum(float* g, int32_t n, int32_t a);

}  // namespace velorin
