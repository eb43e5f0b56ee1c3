// Sums whose operand order is pinned: a + b lane by lane with a as the
// instruction's first operand, so that where both are NaN the result is
// a's (the compiler may swap the operands of a plain addition). Vector
// loops that must give the bits of their one-value forms sum this way.
#pragma once

#include <xmmintrin.h>

namespace velorin {

inline __m128 addKeepingFirst(__m128 a, __m128 b)
{
    asm("addps %1, %0" : "+x"(a) : "x"(b));
    return a;
}

}  // namespace velorin
