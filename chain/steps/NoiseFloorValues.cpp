#include "chain/steps/NoiseFloorValues.h"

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

// rand_r's result is ((x1 >> 16) % 2048 << 20) ^ ((x2 >> 16) % 1024 << 10)
// ^ ((x3 >> 16) % 1024) for its three states; its low 16 bits are x3's ten
// and the low six of x2's.
inline float valueOf(uint32_t x2, uint32_t x3)
{
    const uint32_t r = (((x2 >> 16) & 63u) << 10) | ((x3 >> 16) & 1023u);
    return static_cast<float>(static_cast<int32_t>(r)) * kNoiseFloorScale;
}

}  // namespace

void noiseFloorValues(uint32_t& seed, float* out, int32_t count)
{
    int32_t i = 0;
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
