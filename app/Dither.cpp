#include "app/Dither.h"

#include <immintrin.h>

#include <cstdlib>

#include "platform/VectorForms.h"

namespace velorin {

int32_t ditherToInteger(float x, int32_t bits)
{
    return ditherToInteger(x, bits, static_cast<uint32_t>(std::rand()) & 0xffffu);
}

bool ditherWideAvailable()
{
    static const bool available = [] {
        __builtin_cpu_init();
        return wideRegistersAvailable() && __builtin_cpu_supports("avx2") != 0;
    }();
    return available;
}

// The one-value loop's operations lane by lane: the float product, its
// widening, the sum with the dither offset in double, the rounding to float,
// the two clamps as the comparisons pick them (min and max take their second
// operand where the first is NaN, as the comparisons do), truncation, and 0
// where the sum is NaN.
__attribute__((target("avx2"))) void ditherRunWide(const float* x, const uint32_t* r, int32_t n, int32_t bits,
                                                   int32_t* out)
{
    const float half = static_cast<float>(int64_t(1) << (bits - 1));
    const __m256 scale = _mm256_set1_ps(half / 32768.0f);
    const __m256 top = _mm256_set1_ps(half - 1.0f);
    const __m256 bottom = _mm256_set1_ps(-half);
    const __m256i centre = _mm256_set1_epi32(32768);
    const __m256d width = _mm256_set1_pd(0.95 / 65536.0);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 s = _mm256_mul_ps(_mm256_loadu_ps(x + i), scale);
        const __m256i centred = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + i)),
                                                 centre);
        const __m256d offsetLow = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(centred)), width);
        const __m256d offsetHigh = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(centred, 1)),
                                                 width);
        const __m256d sumLow = _mm256_add_pd(_mm256_cvtps_pd(_mm256_castps256_ps128(s)), offsetLow);
        const __m256d sumHigh = _mm256_add_pd(_mm256_cvtps_pd(_mm256_extractf128_ps(s, 1)), offsetHigh);
        const __m256 d = _mm256_set_m128(_mm256_cvtpd_ps(sumHigh), _mm256_cvtpd_ps(sumLow));
        const __m256 clamped = _mm256_max_ps(_mm256_min_ps(d, top), bottom);
        const __m256i number = _mm256_castps_si256(_mm256_cmp_ps(d, d, _CMP_EQ_OQ));
        const __m256i v = _mm256_and_si256(_mm256_cvttps_epi32(clamped), number);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), v);
    }
    if (i < n) ditherRun(x + i, r + i, n - i, bits, out + i);
}

__attribute__((target("avx2"))) void DitherNoise::fillWide(uint32_t* r, int32_t n)
{
    const uint32_t first = counter_ * kStep + seed_;
    __m256i x = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int32_t>(first)),
                                 _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7),
                                                    _mm256_set1_epi32(static_cast<int32_t>(kStep))));
    const __m256i step = _mm256_set1_epi32(static_cast<int32_t>(8u * kStep));
    const __m256i m1 = _mm256_set1_epi32(static_cast<int32_t>(0x7FEB352Du));
    const __m256i m2 = _mm256_set1_epi32(static_cast<int32_t>(0x846CA68Bu));
    const __m256i low = _mm256_set1_epi32(0xffff);
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        __m256i v = _mm256_xor_si256(x, _mm256_srli_epi32(x, 16));
        v = _mm256_mullo_epi32(v, m1);
        v = _mm256_xor_si256(v, _mm256_srli_epi32(v, 15));
        v = _mm256_mullo_epi32(v, m2);
        v = _mm256_xor_si256(v, _mm256_srli_epi32(v, 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(r + i), _mm256_and_si256(v, low));
        x = _mm256_add_epi32(x, step);
    }
    counter_ += static_cast<uint32_t>(i);
    if (i < n) fill(r + i, n - i);
}

}  // namespace velorin
