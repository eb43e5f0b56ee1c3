#include "dsp/LayoutHelpers.h"

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "platform/VectorForms.h"

namespace velorin {

// The buffers are 64-byte aligned in every caller; unaligned loads and stores
// cost nothing on aligned data and keep a stray caller from faulting.

namespace {

// The channel layouts' conversions eight pairs a step in 256-bit registers
// where the processor has AVX (chosen once): the values are moved, never
// computed, so the bytes are those of the four-pair steps. Each returns the
// pairs it did (a multiple of 8).
const bool widePairs = wideRegistersAvailable();

__attribute__((target("avx"))) int32_t deinterleaveChannelsWide(float* first, float* second,
                                                                const float* source, int32_t n)
{
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 lo = _mm256_loadu_ps(source + 2 * i);         // pairs 0 1 2 3
        const __m256 hi = _mm256_loadu_ps(source + 2 * i + 8);     // pairs 4 5 6 7
        const __m256 even = _mm256_permute2f128_ps(lo, hi, 0x20);  // pairs 0 1 4 5
        const __m256 odd = _mm256_permute2f128_ps(lo, hi, 0x31);   // pairs 2 3 6 7
        _mm256_storeu_ps(first + i, _mm256_shuffle_ps(even, odd, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm256_storeu_ps(second + i, _mm256_shuffle_ps(even, odd, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    return i;
}

__attribute__((target("avx"))) int32_t interleaveChannelsWide(const float* first, const float* second,
                                                              float* destination, int32_t n)
{
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 a = _mm256_loadu_ps(first + i);
        const __m256 b = _mm256_loadu_ps(second + i);
        const __m256 lo = _mm256_unpacklo_ps(a, b);  // pairs 0 1 | 4 5
        const __m256 hi = _mm256_unpackhi_ps(a, b);  // pairs 2 3 | 6 7
        _mm256_storeu_ps(destination + 2 * i, _mm256_permute2f128_ps(lo, hi, 0x20));
        _mm256_storeu_ps(destination + 2 * i + 8, _mm256_permute2f128_ps(lo, hi, 0x31));
    }
    return i;
}

// The spectra's two-bin steps j, j + 1 (bins 2j .. 2j + 3) in one 256-bit
// step while both are among steps 0 .. last; each returns the first two-bin
// step not done. The values are moved, never computed.
__attribute__((target("avx"))) int32_t interleaveSpectraWide(const float* first, const float* second,
                                                             float* destination, int32_t last)
{
    int32_t j = 0;
    for (; j + 1 <= last; j += 2) {
        const __m256 a = _mm256_loadu_ps(first + 4 * j);  // bins 0 1 | 2 3 of first
        const __m256 b = _mm256_loadu_ps(second + 4 * j);
        const __m256 even = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 1, 0));  // bins 0 | 2, both
        const __m256 odd = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 2, 3, 2));   // bins 1 | 3, both
        _mm256_storeu_ps(destination + 8 * j, _mm256_permute2f128_ps(even, odd, 0x20));
        _mm256_storeu_ps(destination + 8 * j + 8, _mm256_permute2f128_ps(even, odd, 0x31));
    }
    return j;
}

__attribute__((target("avx"))) int32_t deinterleaveSpectraWide(float* first, float* second,
                                                               const float* source, int32_t last)
{
    int32_t j = 0;
    for (; j + 1 <= last; j += 2) {
        const __m256 lo = _mm256_loadu_ps(source + 8 * j);         // bins 0 | 1, both
        const __m256 hi = _mm256_loadu_ps(source + 8 * j + 8);     // bins 2 | 3, both
        const __m256 even = _mm256_permute2f128_ps(lo, hi, 0x20);  // bins 0 | 2
        const __m256 odd = _mm256_permute2f128_ps(lo, hi, 0x31);   // bins 1 | 3
        _mm256_storeu_ps(first + 4 * j, _mm256_shuffle_ps(even, odd, _MM_SHUFFLE(1, 0, 1, 0)));
        _mm256_storeu_ps(second + 4 * j, _mm256_shuffle_ps(even, odd, _MM_SHUFFLE(3, 2, 3, 2)));
    }
    return j;
}

}  // namespace

void deinterleaveChannelsPlain(float* first, float* second, const float* source, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        first[i] = source[2 * i];
        second[i] = source[2 * i + 1];
    }
}

void deinterleaveChannelsVector(float* first, float* second, const float* source, int32_t n)
{
    const int32_t groups = n / 4;
    for (int32_t g = widePairs ? deinterleaveChannelsWide(first, second, source, n) / 4 : 0; g < groups;
         ++g) {
        const __m128 lo = _mm_loadu_ps(source + 8 * g);      // a0 b0 a1 b1
        const __m128 hi = _mm_loadu_ps(source + 8 * g + 4);  // a2 b2 a3 b3
        _mm_storeu_ps(first + 4 * g, _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm_storeu_ps(second + 4 * g, _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1)));
    }
}

void interleaveChannelsPlain(const float* first, const float* second, float* destination, int32_t n)
{
    for (int32_t i = 0; i < n; ++i) {
        destination[2 * i] = first[i];
        destination[2 * i + 1] = second[i];
    }
}

void interleaveChannelsVector(const float* first, const float* second, float* destination, int32_t n)
{
    const int32_t groups = n / 4;
    for (int32_t g = widePairs ? interleaveChannelsWide(first, second, destination, n) / 4 : 0; g < groups;
         ++g) {
        const __m128 a = _mm_loadu_ps(first + 4 * g);
        const __m128 b = _mm_loadu_ps(second + 4 * g);
        _mm_storeu_ps(destination + 8 * g, _mm_unpacklo_ps(a, b));
        _mm_storeu_ps(destination + 8 * g + 4, _mm_unpackhi_ps(a, b));
    }
}

void interleaveSpectraPlain(const float* first, const float* second, float* destination, int32_t n)
{
    for (int32_t k = 0; k <= n / 2; ++k) {
        destination[4 * k] = first[2 * k];
        destination[4 * k + 1] = first[2 * k + 1];
        destination[4 * k + 2] = second[2 * k];
        destination[4 * k + 3] = second[2 * k + 1];
    }
}

void interleaveSpectraVector(const float* first, const float* second, float* destination, int32_t n)
{
    // Two bins per step: steps 0 .. floor(n/4), bins 0 .. 2*floor(n/4) + 1.
    const int32_t steps = n / 4;
    for (int32_t j = widePairs ? interleaveSpectraWide(first, second, destination, steps) : 0; j <= steps;
         ++j) {
        const __m128 a = _mm_loadu_ps(first + 4 * j);  // re0 im0 re1 im1 of bins 2j, 2j+1
        const __m128 b = _mm_loadu_ps(second + 4 * j);
        _mm_storeu_ps(destination + 8 * j, _mm_movelh_ps(a, b));
        _mm_storeu_ps(destination + 8 * j + 4, _mm_movehl_ps(b, a));
    }
}

void deinterleaveSpectraPlain(float* first, float* second, const float* source, int32_t n)
{
    for (int32_t k = 0; k <= n / 2; ++k) {
        first[2 * k] = source[4 * k];
        first[2 * k + 1] = source[4 * k + 1];
        second[2 * k] = source[4 * k + 2];
        second[2 * k + 1] = source[4 * k + 3];
    }
}

void deinterleaveSpectraVector(float* first, float* second, const float* source, int32_t n)
{
    const int32_t steps = n / 4;
    for (int32_t j = widePairs ? deinterleaveSpectraWide(first, second, source, steps) : 0; j <= steps; ++j) {
        const __m128 lo = _mm_loadu_ps(source + 8 * j);      // bin 2j: first, second
        const __m128 hi = _mm_loadu_ps(source + 8 * j + 4);  // bin 2j+1: first, second
        _mm_storeu_ps(first + 4 * j, _mm_movelh_ps(lo, hi));
        _mm_storeu_ps(second + 4 * j, _mm_movehl_ps(hi, lo));
    }
}

void copyComplexValuesPlain(int32_t count, const float* source, float* destination)
{
    for (int32_t k = 0; k < count; ++k)
        for (int f = 0; f < 4; ++f) destination[4 * k + f] = source[4 * k + f];
}

void copyComplexValuesVector(int32_t count, const float* source, float* destination)
{
    if (count > 0) memcpy(destination, source, static_cast<size_t>(count) * 16);
}

void copyComplexValuesZeroEndPlain(int32_t count, float* destination, const float* source)
{
    copyComplexValuesPlain(count, source, destination);
    for (int f = 0; f < 4; ++f) destination[4 * count + f] = 0.0f;
}

void copyComplexValuesZeroEndVector(int32_t count, float* destination, const float* source)
{
    copyComplexValuesVector(count, source, destination);
    _mm_storeu_ps(destination + 4 * count, _mm_setzero_ps());
}

void clearTailPlain(int32_t n, int32_t m, float* buffer)
{
    const int32_t last = n * m + 1;
    for (int32_t i = n + 2; i <= last; ++i) buffer[i] = 0.0f;
}

void clearTailVector(int32_t n, int32_t m, float* buffer)
{
    buffer[n + 2] = 0.0f;
    buffer[n + 3] = 0.0f;
    const __m128 zero = _mm_setzero_ps();
    const int32_t lastGroup = n * m / 4 + 1;
    for (int32_t g = n / 4 + 1; g <= lastGroup; ++g) _mm_storeu_ps(buffer + 4 * g, zero);
}

namespace {

// One range [from, to) of a fade: op(i, lanes) for four values at a time,
// sixteen a step (the steps' loads before their stores: the arrays of every
// caller lie apart), then op(i, 1) value by value.
template <class Op>
void fadeRange(int32_t from, int32_t to, Op op)
{
    int32_t i = from;
    for (; i + 16 <= to; i += 16) {
        const __m128 a = op.load(i);
        const __m128 b = op.load(i + 4);
        const __m128 c = op.load(i + 8);
        const __m128 d = op.load(i + 12);
        op.store(i, a);
        op.store(i + 4, b);
        op.store(i + 8, c);
        op.store(i + 12, d);
    }
    for (; i + 4 <= to; i += 4) op.store(i, op.load(i));
    for (; i < to; ++i) op.one(i);
}

// destination = source
struct CopyOp {
    float* dst;
    const float* src;
    __m128 load(int32_t i) const { return _mm_loadu_ps(src + i); }
    void store(int32_t i, __m128 v) const { _mm_storeu_ps(dst + i, v); }
    void one(int32_t i) const { dst[i] = src[i]; }
};

// destination = source * window
struct WindowOp {
    float* dst;
    const float* src;
    const float* w;
    __m128 load(int32_t i) const { return _mm_mul_ps(_mm_loadu_ps(src + i), _mm_loadu_ps(w + i)); }
    void store(int32_t i, __m128 v) const { _mm_storeu_ps(dst + i, v); }
    void one(int32_t i) const { dst[i] = src[i] * w[i]; }
};

// destination += source * window
struct AddWindowOp {
    float* dst;
    const float* src;
    const float* w;
    __m128 load(int32_t i) const
    {
        return _mm_add_ps(_mm_loadu_ps(dst + i), _mm_mul_ps(_mm_loadu_ps(src + i), _mm_loadu_ps(w + i)));
    }
    void store(int32_t i, __m128 v) const { _mm_storeu_ps(dst + i, v); }
    void one(int32_t i) const { dst[i] += src[i] * w[i]; }
};

void copyOrWindow(float* dst, const float* src, const float* window, bool windowed, int32_t from, int32_t to)
{
    if (windowed)
        fadeRange(from, to, WindowOp{dst, src, window});
    else
        fadeRange(from, to, CopyOp{dst, src});
}

// The fades' ranges eight values a step in 256-bit registers where the
// processor has AVX (chosen once): each value from the same operation as
// the four-value form, so the bits are the same; the overlap-add's sum
// keeps the product as its first operand, as the four-value build has it
// (the sign and payload of a sum of two NaN are the first operand's).
#define VELORIN_WIDE_FADES __attribute__((target("avx")))

const bool wideFades = wideRegistersAvailable();

VELORIN_WIDE_FADES void copyRangeWide(float* dst, const float* src, int32_t from, int32_t to)
{
    int32_t i = from;
    for (; i + 32 <= to; i += 32) {
        const __m256 a = _mm256_loadu_ps(src + i);
        const __m256 b = _mm256_loadu_ps(src + i + 8);
        const __m256 c = _mm256_loadu_ps(src + i + 16);
        const __m256 d = _mm256_loadu_ps(src + i + 24);
        _mm256_storeu_ps(dst + i, a);
        _mm256_storeu_ps(dst + i + 8, b);
        _mm256_storeu_ps(dst + i + 16, c);
        _mm256_storeu_ps(dst + i + 24, d);
    }
    for (; i + 8 <= to; i += 8) _mm256_storeu_ps(dst + i, _mm256_loadu_ps(src + i));
    for (; i < to; ++i) dst[i] = src[i];
}

VELORIN_WIDE_FADES void windowRangeWide(float* dst, const float* src, const float* w, int32_t from,
                                        int32_t to)
{
    int32_t i = from;
    for (; i + 32 <= to; i += 32) {
        const __m256 a = _mm256_mul_ps(_mm256_loadu_ps(src + i), _mm256_loadu_ps(w + i));
        const __m256 b = _mm256_mul_ps(_mm256_loadu_ps(src + i + 8), _mm256_loadu_ps(w + i + 8));
        const __m256 c = _mm256_mul_ps(_mm256_loadu_ps(src + i + 16), _mm256_loadu_ps(w + i + 16));
        const __m256 d = _mm256_mul_ps(_mm256_loadu_ps(src + i + 24), _mm256_loadu_ps(w + i + 24));
        _mm256_storeu_ps(dst + i, a);
        _mm256_storeu_ps(dst + i + 8, b);
        _mm256_storeu_ps(dst + i + 16, c);
        _mm256_storeu_ps(dst + i + 24, d);
    }
    for (; i + 8 <= to; i += 8)
        _mm256_storeu_ps(dst + i, _mm256_mul_ps(_mm256_loadu_ps(src + i), _mm256_loadu_ps(w + i)));
    for (; i < to; ++i) dst[i] = src[i] * w[i];
}

// destination + source * window at j, the product first.
VELORIN_WIDE_FADES inline __m256 addWindowStepWide(const float* dst, const float* src, const float* w,
                                                   int32_t j)
{
    return addKeepingFirstWide(_mm256_mul_ps(_mm256_loadu_ps(src + j), _mm256_loadu_ps(w + j)),
                               _mm256_loadu_ps(dst + j));
}

VELORIN_WIDE_FADES void addWindowRangeWide(float* dst, const float* src, const float* w, int32_t from,
                                           int32_t to)
{
    int32_t i = from;
    for (; i + 32 <= to; i += 32) {
        const __m256 a = addWindowStepWide(dst, src, w, i);
        const __m256 b = addWindowStepWide(dst, src, w, i + 8);
        const __m256 c = addWindowStepWide(dst, src, w, i + 16);
        const __m256 d = addWindowStepWide(dst, src, w, i + 24);
        _mm256_storeu_ps(dst + i, a);
        _mm256_storeu_ps(dst + i + 8, b);
        _mm256_storeu_ps(dst + i + 16, c);
        _mm256_storeu_ps(dst + i + 24, d);
    }
    for (; i + 8 <= to; i += 8) _mm256_storeu_ps(dst + i, addWindowStepWide(dst, src, w, i));
    for (; i < to; ++i) dst[i] = src[i] * w[i] + dst[i];
}

void copyOrWindowWide(float* dst, const float* src, const float* window, bool windowed, int32_t from,
                      int32_t to)
{
    if (windowed)
        windowRangeWide(dst, src, window, from, to);
    else
        copyRangeWide(dst, src, from, to);
}

}  // namespace

void copyWithEdgeFades(float* destination, const float* source, int32_t len, int32_t fadeLen, bool fadeIn,
                       bool fadeOut, const float* window)
{
    // The edges may overlap when 2 * fadeLen > len (the falling edge is
    // written last); nothing outside 0 .. len-1 is touched whatever fadeLen is.
    if (len <= 0) return;
    const int32_t edge = fadeLen < 0 ? 0 : (fadeLen < len ? fadeLen : len);
    const int32_t inEnd = edge;
    const int32_t outStart = len - edge;
    if (wideFades) {
        // The rising edge up to where the falling one starts, the middle,
        // then the falling edge: every value written once.
        const int32_t riseEnd = std::min(inEnd, outStart);
        copyOrWindowWide(destination, source, window, fadeIn, 0, riseEnd);
        if (riseEnd < outStart) copyRangeWide(destination, source, riseEnd, outStart);
        copyOrWindowWide(destination, source, window, fadeOut, outStart, len);
        return;
    }
    copyOrWindow(destination, source, window, fadeIn, 0, inEnd);
    fadeRange(inEnd, outStart, CopyOp{destination, source});
    copyOrWindow(destination, source, window, fadeOut, outStart, len);
}

void copyWithEdgeFadesSourceFirst(const float* source, float* destination, int32_t len, int32_t fadeLen,
                                  bool fadeIn, bool fadeOut, const float* window)
{
    copyWithEdgeFades(destination, source, len, fadeLen, fadeIn, fadeOut, window);
}

void overlapAddWithEdgeFades(const float* source, float* destination, int32_t len, int32_t fadeLen,
                             bool fadeIn, bool fadeOut, const float* window)
{
    if (len <= 0) return;
    const int32_t edge = fadeLen < 0 ? 0 : (fadeLen < len ? fadeLen : len);
    const int32_t outStart = len - edge;
    if (wideFades) {
        if (fadeIn)
            addWindowRangeWide(destination, source, window, 0, edge);
        else
            copyRangeWide(destination, source, 0, edge);
        if (edge < outStart) copyRangeWide(destination, source, edge, outStart);
        copyOrWindowWide(destination, source, window, fadeOut, std::max(outStart, edge), len);
        return;
    }
    if (fadeIn)
        fadeRange(0, edge, AddWindowOp{destination, source, window});
    else
        fadeRange(0, edge, CopyOp{destination, source});
    fadeRange(edge, outStart, CopyOp{destination, source});
    copyOrWindow(destination, source, window, fadeOut, std::max(outStart, edge), len);
}

void copyWithEdgeFades1024(float* destination, const float* source, int32_t fadeLen, bool fadeIn,
                           bool fadeOut, const float* window)
{
    copyWithEdgeFades(destination, source, 1024, fadeLen, fadeIn, fadeOut, window);
}

void windowBlock256(float* destination, const float* source, bool windowFirst, bool windowSecond,
                    const float* window)
{
    if (wideFades) {
        copyOrWindowWide(destination, source, window, windowFirst, 0, 128);
        copyOrWindowWide(destination, source, window, windowSecond, 128, 256);
        return;
    }
    for (int i = 0; i < 128; ++i) destination[i] = windowFirst ? source[i] * window[i] : source[i];
    for (int i = 128; i < 256; ++i) destination[i] = windowSecond ? source[i] * window[i] : source[i];
}

void overlapAddBlock256(const float* source, float* destination, bool addFirst, bool windowSecond,
                        const float* window)
{
    if (wideFades) {
        if (addFirst)
            addWindowRangeWide(destination, source, window, 0, 128);
        else
            copyRangeWide(destination, source, 0, 128);
        copyOrWindowWide(destination, source, window, windowSecond, 128, 256);
        return;
    }
    for (int i = 0; i < 128; ++i) {
        if (addFirst)
            destination[i] += source[i] * window[i];
        else
            destination[i] = source[i];
    }
    for (int i = 128; i < 256; ++i) destination[i] = windowSecond ? source[i] * window[i] : source[i];
}

}  // namespace velorin
