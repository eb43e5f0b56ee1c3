// Helpers of the vector loops that must give the bits of their one-value
// forms: sums whose operand order is pinned, the choice of the 256-bit
// forms, and the test for blocks of +0 values.
#pragma once

#include <immintrin.h>

#include <cstddef>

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

// a x b lane by lane with a the instruction's first operand (where both
// are NaN the product is a's; the compiler may swap a plain product's).
__attribute__((target("avx"))) inline __m256 mulKeepingFirstWide(__m256 a, __m256 b)
{
    __m256 product;
    asm("vmulps %2, %1, %0" : "=x"(product) : "x"(a), "x"(b));
    return product;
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

// Whether the count values at p are all +0 (every bit clear); any alignment.
template <class T>
inline bool allZeroBits(const T* p, size_t count)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(p);
    const size_t total = count * sizeof(T);
    const __m128i zero = _mm_setzero_si128();
    size_t i = 0;
    for (; i + 64 <= total; i += 64) {
        const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 16)));
        const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 32)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 48)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(a, b), zero)) != 0xFFFF) return false;
    }
    for (; i < total; ++i)
        if (bytes[i]) return false;
    return true;
}

}  // namespace velorin
