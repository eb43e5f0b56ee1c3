// Dithered conversion of a sample at the internal scale of +-32768 to an
// integer output sample: rectangular dither 0.95 of one output step wide,
// one rand() call per sample, truncation toward zero and clamping to the
// format's range.
#pragma once

#include <cstdint>

namespace velorin {

// Converts x to an integer sample of the given width (16, 24 or 32 bits)
// with the dither value r (0..65535): s = x * half / 32768, then
// s + (r / 65536 - 0.5) * 0.95 truncated toward zero and clamped to
// -half .. half - 1.
int32_t ditherToInteger(float x, int32_t bits, uint32_t r);

// The same with r from the C library's rand().
int32_t ditherToInteger(float x, int32_t bits);

}  // namespace velorin
