#include "platform/FftWideLoops.h"

#include <immintrin.h>

namespace velorin::fftkit {

bool wideLoopsAvailable()
{
    return wideRegistersAvailable();
}

std::atomic<bool> wideLoops{wideLoopsAvailable()};

#define VELORIN_WIDE __attribute__((target("avx")))

namespace {

// Four floats at low and four at high as one register (no lane crossing:
// on some processors a crossing shuffle costs several steps).
VELORIN_WIDE inline __m256 halves(const float* low, const float* high)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
}

}  // namespace

VELORIN_WIDE int scaledCopyWide(float* dst, const float* src, int count, float scale)
{
    const __m256 s = _mm256_set1_ps(scale);
    int i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256 a = _mm256_mul_ps(_mm256_loadu_ps(src + i), s);
        const __m256 b = _mm256_mul_ps(_mm256_loadu_ps(src + i + 8), s);
        const __m256 c = _mm256_mul_ps(_mm256_loadu_ps(src + i + 16), s);
        const __m256 d = _mm256_mul_ps(_mm256_loadu_ps(src + i + 24), s);
        _mm256_storeu_ps(dst + i, a);
        _mm256_storeu_ps(dst + i + 8, b);
        _mm256_storeu_ps(dst + i + 16, c);
        _mm256_storeu_ps(dst + i + 24, d);
    }
    for (; i + 8 <= count; i += 8) _mm256_storeu_ps(dst + i, _mm256_mul_ps(_mm256_loadu_ps(src + i), s));
    _mm256_zeroupper();
    return i;
}

VELORIN_WIDE int interleaveWide(const float* a, const float* b, float* z, int count)
{
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        const __m256 x = _mm256_loadu_ps(a + j);
        const __m256 y = _mm256_loadu_ps(b + j);
        const __m256 lo = _mm256_unpacklo_ps(x, y);  // a0 b0 a1 b1 | a4 b4 a5 b5
        const __m256 hi = _mm256_unpackhi_ps(x, y);  // a2 b2 a3 b3 | a6 b6 a7 b7
        _mm_store_ps(z + 2 * j, _mm256_castps256_ps128(lo));
        _mm_store_ps(z + 2 * j + 4, _mm256_castps256_ps128(hi));
        _mm_store_ps(z + 2 * j + 8, _mm256_extractf128_ps(lo, 1));
        _mm_store_ps(z + 2 * j + 12, _mm256_extractf128_ps(hi, 1));
    }
    _mm256_zeroupper();
    return j;
}

VELORIN_WIDE int deinterleaveWide(const float* z, float* a, float* b, int count)
{
    int j = 0;
    for (; j + 8 <= count; j += 8) {
        const __m256 p = halves(z + 2 * j, z + 2 * j + 8);       // a0 b0 a1 b1 | a4 b4 a5 b5
        const __m256 q = halves(z + 2 * j + 4, z + 2 * j + 12);  // a2 b2 a3 b3 | a6 b6 a7 b7
        _mm256_storeu_ps(a + j, _mm256_shuffle_ps(p, q, _MM_SHUFFLE(2, 0, 2, 0)));
        _mm256_storeu_ps(b + j, _mm256_shuffle_ps(p, q, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    _mm256_zeroupper();
    return j;
}

namespace {

// The four complex values at p in reverse order.
VELORIN_WIDE inline __m256 reversedBinsAt(const float* p)
{
    const __m256 swapped = halves(p + 4, p);
    return _mm256_shuffle_ps(swapped, swapped, _MM_SHUFFLE(1, 0, 3, 2));
}

// v's four complex values stored at p in reverse order.
VELORIN_WIDE inline void storeReversedBins(float* p, __m256 v)
{
    const __m256 pairsSwapped = _mm256_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2));
    _mm_storeu_ps(p, _mm256_extractf128_ps(pairsSwapped, 1));
    _mm_storeu_ps(p + 4, _mm256_castps256_ps128(pairsSwapped));
}

}  // namespace

VELORIN_WIDE int pairSplitWide(const float* Z, int n, float* dstA, float* dstB)
{
    const int h = n / 2;
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 conj = _mm256_setr_ps(0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f);
    const __m256 negRe = _mm256_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f);
    int k = 1;
    for (; k + 3 < h; k += 4) {
        const __m256 lo = _mm256_loadu_ps(Z + 2 * k);          // Z[k] .. Z[k + 3]
        const __m256 w = reversedBinsAt(Z + 2 * (n - k - 3));  // Z[n - k] .. Z[n - k - 3]
        const __m256 a = _mm256_mul_ps(half, addKeepingFirstWide(_mm256_xor_ps(w, conj), lo));
        const __m256 u = addKeepingFirstWide(w, _mm256_xor_ps(lo, negRe));
        const __m256 b = _mm256_mul_ps(half, _mm256_shuffle_ps(u, u, _MM_SHUFFLE(2, 3, 0, 1)));
        _mm256_storeu_ps(dstA + 2 * k, a);
        _mm256_storeu_ps(dstB + 2 * k, b);
    }
    _mm256_zeroupper();
    return k;
}

VELORIN_WIDE int pairJoinWide(const float* srcA, const float* srcB, int n, float scale, float* Z)
{
    const int h = n / 2;
    const __m256 s = _mm256_set1_ps(scale);
    const __m256 conj = _mm256_setr_ps(0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f);
    const __m256 negRe = _mm256_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f);
    int k = 1;
    for (; k + 3 < h; k += 4) {
        const __m256 a = _mm256_loadu_ps(srcA + 2 * k);
        const __m256 b = _mm256_loadu_ps(srcB + 2 * k);
        const __m256 bSwapped = _mm256_shuffle_ps(b, b, _MM_SHUFFLE(2, 3, 0, 1));
        const __m256 up = _mm256_mul_ps(s, addKeepingFirstWide(_mm256_xor_ps(bSwapped, negRe), a));
        const __m256 down = _mm256_mul_ps(s, addKeepingFirstWide(bSwapped, _mm256_xor_ps(a, conj)));
        _mm256_storeu_ps(Z + 2 * k, up);
        storeReversedBins(Z + 2 * (n - k - 3), down);
    }
    _mm256_zeroupper();
    return k;
}

}  // namespace velorin::fftkit
