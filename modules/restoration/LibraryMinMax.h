// std::fmax and std::fmin of two floats inline, with the C library's bits:
// its x86-64 fmaxf and fminf are MAXSS and MINSS of (x, y) wherever the two
// are ordered (y where they are equal, so fmax(+0, -0) is -0 and fmax(-0,
// +0) is +0), and take NaN apart in their own way; so the ordered case is
// the instruction and any NaN goes to the library. The call per value was
// the declipper's per-sample loops' largest cost.
#pragma once

#include <cmath>

#include "dsp/SseMath.h"

namespace velorin {

namespace library_min_max {
// The library's functions themselves, called with (x, y) as written: the
// compiler takes a direct std::fmax as commutative and may swap its
// operands, which changes which NaN of two comes out.
inline float (*volatile const fmaxOfLibrary)(float, float) = ::fmaxf;
inline float (*volatile const fminOfLibrary)(float, float) = ::fminf;
}  // namespace library_min_max

inline float libraryFmax(float x, float y)
{
    if (__builtin_isunordered(x, y)) [[unlikely]]
        return library_min_max::fmaxOfLibrary(x, y);
    return sseMax(x, y);
}

inline float libraryFmin(float x, float y)
{
    if (__builtin_isunordered(x, y)) [[unlikely]]
        return library_min_max::fminOfLibrary(x, y);
    return sseMin(x, y);
}

// Only for two floats: a double operand must not be rounded on the way in.
template <class A, class B>
float libraryFmax(A, B) = delete;
template <class A, class B>
float libraryFmin(A, B) = delete;

}  // namespace velorin
