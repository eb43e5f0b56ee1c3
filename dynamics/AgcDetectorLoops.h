// The level detector's window loops without the side-chain spectrum or the
// overlap flag, eight values a step where the processor has AVX (wide), then
// four, then one; every value takes the same operations in each form.
#pragma once

#include <cstdint>

namespace velorin {

// Below the overlap, i in [0, o): y[i] = |v[i] w[i] + carried[i]|. With a
// scale, v[i] is first scaled and stored in x[i] (v may be x).
void overlapLevels(float* x, const float* v, const float* w, const float* carried, float* y,
                   const float* scale, int32_t o, bool wide);

// Past it, i in [from, end): the carried row takes ob[i] = v[i] w[i] and
// y[i] = |v[i] tail[i]|, v scaled into x first as above.
void tailLevels(float* x, const float* v, const float* w, const float* tail, float* ob, float* y,
                const float* scale, int32_t from, int32_t end, bool wide);

}  // namespace velorin
