// Helpers of the vector loops that must give the bits of their one-value
// forms: sums whose operand order is pinned, and the choice of the 256-bit
// forms.
#pragma once

#include <immintrin.h>

namespace velorin {

// a + b lane by lane with a as the instruction's first operand, so that
// where both are NaN the result is a's (the compiler may swap the operands
// of a plain addition).
inline __m128 addKeepingFirst(__m128 a, __m128 b)
{
    asm("addps %1, %0" : "+x"(a) : "x"(b));
    return a;
}

// The same eight lanes at a time.
__attribute__((target("avx"))) inline __m256 addKeepingFirstWide(__m256 a, __m256 b)
{
    __m256 sum;
    asm("vaddps %2, %1, %0" : "=x"(sum) : "x"(a), "x"(b));
    return sum;
}

// Whether the 256-bit forms may run: the processor has AVX and its system
// keeps those registers. Read once.
inline bool wideRegistersAvailable()
{
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return available;
}

}  // namespace velorin
