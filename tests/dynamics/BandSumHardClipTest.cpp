// The multiband container's band sums with the hard band clip (the AGC
// bands' sum and the gain bands' sum) against the one-value line, bit for
// bit, at every length to 40: the eight-, four- and one-value steps each
// meet special values and every position of a step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dynamics/MultibandDynamics.h"

namespace velorin {

template <>
struct ModuleStateAccess<MultibandDynamics> {
    static constexpr auto addAgcBands = &MultibandDynamics::addAgcBands;
    static constexpr auto addGainBand = &MultibandDynamics::addGainBand;
};
using BandSums = ModuleStateAccess<MultibandDynamics>;

namespace {

uint32_t bitsOf(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

float hardClipped(float y, float level)
{
    return std::fabs(y) > level ? std::copysign(level, y) : y;
}

struct Rows {
    std::vector<float> out, band, source;
};

// Rows of n values around the clip level, with infinities, both zeros and
// a subnormal placed from position `at` on in each of the three rows, and
// NaN in the source row.
Rows rowsOf(int32_t n, int32_t at, uint32_t seed)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float specials[] = {nan, inf, -inf, 0.0f, -0.0f, 0.25f, -0.25f, 1e-40f};
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> spread(-1.5f, 1.5f);
    Rows r;
    for (std::vector<float>* row : {&r.out, &r.band, &r.source}) {
        row->resize(static_cast<size_t>(n));
        for (float& v : *row) v = spread(random);
    }
    for (int32_t k = 0; k < 8 && at + k < n; ++k) {
        r.source[static_cast<size_t>(at + k)] = specials[k];
        // NaN only in the source row: of two NaN operands the processor
        // keeps the one the compiler happened to put first.
        r.band[static_cast<size_t>((at + 3 * k) % n)] = specials[(k + 3) % 7 + 1];
        r.out[static_cast<size_t>((at + 5 * k) % n)] = specials[(k + 5) % 7 + 1];
    }
    return r;
}

TEST(BandSumHardClip, TheLaneStepsGiveTheOneValueLinesBits)
{
    const float level = 0.25f;
    const float amplification = 1.75f;
    for (int32_t n = 0; n <= 40; ++n) {
        for (int32_t at = 0; at < std::max(n, 1); at += 3) {
            SCOPED_TRACE(testing::Message() << "n " << n << ", specials from " << at);
            // The AGC bands' sum: out += clip(processed x amplification) - band.
            Rows agc = rowsOf(n, at, static_cast<uint32_t>(97 * n + at));
            std::vector<float> want = agc.out;
            for (int32_t i = 0; i < n; ++i)
                want[i] += hardClipped(agc.source[i] * amplification, level) - agc.band[i];
            const uint8_t hard[1] = {0};
            BandSums::addAgcBands(agc.out.data(), agc.band.data(), agc.source.data(), 1, n, &level, hard,
                                  &amplification);
            // The gain bands' sum: out += clip(band x gain) - band.
            Rows gains = rowsOf(n, at, static_cast<uint32_t>(31 * n + at + 5));
            std::vector<float> wantGains = gains.out;
            for (int32_t i = 0; i < n; ++i)
                wantGains[i] += hardClipped(gains.band[i] * gains.source[i], level) - gains.band[i];
            BandSums::addGainBand(gains.out.data(), gains.band.data(), gains.source.data(), n, level, false);
            for (int32_t i = 0; i < n; ++i) {
                ASSERT_EQ(bitsOf(agc.out[i]), bitsOf(want[i])) << "AGC bands, position " << i;
                ASSERT_EQ(bitsOf(gains.out[i]), bitsOf(wantGains[i])) << "gain bands, position " << i;
            }
        }
    }
}

}  // namespace
}  // namespace velorin
