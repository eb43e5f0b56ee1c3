#include "chain/steps/NoiseFloorValues.h"

#include <immintrin.h>

namespace velorin::steps {

namespace {

// x -> a x + c (mod 2^32), and its powers.
struct AffineStep {
    uint32_t a;
    uint32_t c;

    constexpr uint32_t operator()(uint32_t x) const { return a * x + c; }
    // This step after `first`.
    constexpr AffineStep after(AffineStep first) const { return {a * first.a, a * first.c + c}; }
};

constexpr AffineStep kGeneratorStep = {1103515245u, 12345u};

constexpr AffineStep power(AffineStep s, int32_t k)
{
    AffineStep p = {1u, 0u};
    for (int32_t i = 0; i < k; ++i) p = s.after(p);
    return p;
}

constexpr AffineStep kTwoSteps = power(kGeneratorStep, 2);
// One value takes three steps; the four lanes are four values apart.
constexpr AffineStep kOneValue = power(kGeneratorStep, 3);
constexpr AffineStep kFourValues = power(kGeneratorStep, 12);
constexpr AffineStep kEightValues = power(kGeneratorStep, 24);

// rand_r's result is ((x1 >> 16) % 2048 << 20) ^ ((x2 >> 16) % 1024 << 10)
// ^ ((x3 >> 16) % 1024) for its three states; its low 16 bits are x3's ten
// and the low six of x2's.
inline float valueOf(uint32_t x2, uint32_t x3)
{
    const uint32_t r = (((x2 >> 16) & 63u) << 10) | ((x3 >> 16) & 1023u);
    return static_cast<float>(static_cast<int32_t>(r)) * kNoiseFloorScale;
}

bool avx2Available()
{
    static const bool available = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return available;
}

// Eight values a step while eight remain; returns how many were made.
__attribute__((target("avx2"))) int32_t noiseFloorValuesWide(uint32_t& seed, float* out, int32_t count)
{
    if (count < 8) return 0;
    const auto a = [](AffineStep s) { return static_cast<int32_t>(s.a); };
    const auto c = [](AffineStep s) { return static_cast<int32_t>(s.c); };
    const __m256i twoA = _mm256_set1_epi32(a(kTwoSteps));
    const __m256i twoC = _mm256_set1_epi32(c(kTwoSteps));
    const __m256i oneA = _mm256_set1_epi32(a(kGeneratorStep));
    const __m256i oneC = _mm256_set1_epi32(c(kGeneratorStep));
    const __m256i eightA = _mm256_set1_epi32(a(kEightValues));
    const __m256i eightC = _mm256_set1_epi32(c(kEightValues));
    alignas(32) uint32_t start[8];
    start[0] = seed;
    for (int32_t j = 1; j < 8; ++j) start[j] = kOneValue(start[j - 1]);
    __m256i lane = _mm256_load_si256(reinterpret_cast<const __m256i*>(start));
    const __m256i low6 = _mm256_set1_epi32(63);
    const __m256i low10 = _mm256_set1_epi32(1023);
    const __m256 scale = _mm256_set1_ps(kNoiseFloorScale);
    int32_t i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i x2 = _mm256_add_epi32(_mm256_mullo_epi32(twoA, lane), twoC);
        const __m256i x3 = _mm256_add_epi32(_mm256_mullo_epi32(oneA, x2), oneC);
        const __m256i r = _mm256_or_si256(
            _mm256_slli_epi32(_mm256_and_si256(_mm256_srli_epi32(x2, 16), low6), 10),
            _mm256_and_si256(_mm256_srli_epi32(x3, 16), low10));
        _mm256_storeu_ps(out + i, _mm256_mul_ps(_mm256_cvtepi32_ps(r), scale));
        lane = _mm256_add_epi32(_mm256_mullo_epi32(eightA, lane), eightC);
    }
    seed = static_cast<uint32_t>(_mm256_cvtsi256_si32(lane));
    return i;
}

}  // namespace

void noiseFloorValues(uint32_t& seed, float* out, int32_t count)
{
    int32_t i = 0;
    if (noiseFloorWideLanes.load(std::memory_order_relaxed) && avx2Available()) {
        i = noiseFloorValuesWide(seed, out, count);
        out += i;
        count -= i;
        i = 0;
    }
    if (count >= 4) {
        // The seed before each of four values in a row.
        uint32_t lane[4] = {seed, kOneValue(seed), kOneValue(kOneValue(seed)),
                            kOneValue(kOneValue(kOneValue(seed)))};
        for (; i + 4 <= count; i += 4) {
            for (int32_t j = 0; j < 4; ++j) {
                const uint32_t x2 = kTwoSteps(lane[j]);
                out[i + j] = valueOf(x2, kGeneratorStep(x2));
                lane[j] = kFourValues(lane[j]);
            }
        }
        seed = lane[0];
    }
    for (; i < count; ++i) {
        const uint32_t x2 = kTwoSteps(seed);
        seed = kGeneratorStep(x2);
        out[i] = valueOf(x2, seed);
    }
}

}  // namespace velorin::steps
