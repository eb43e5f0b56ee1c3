// A band's weighted spectrum: the eight-bin form (with the one-bin tail)
// against the one-bin loop, bit for bit, for every bin count to 41.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dynamics/BandSpectrumWeights.h"
#include "platform/VectorForms.h"

namespace velorin {
namespace {

uint32_t bitsOf(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

TEST(BandSpectrumWeights, TheEightBinFormGivesTheOneBinLoopsBits)
{
    if (!wideRegistersAvailable()) GTEST_SKIP() << "no AVX: only the one-bin loop runs";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float specials[] = {nan, inf, -inf, 0.0f, -0.0f, 1e-40f, 3e38f, -7.0f};
    // The weights stay numbers (the curves are): of two NaN operands the
    // processor keeps the one the compiler happened to put first.
    const float weights[] = {1.0f, 0.0f, -0.0f, 1e-40f, 3e38f, -7.0f, 1e-20f, 0.5f};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-2.0f, 2.0f);
    std::uniform_real_distribution<float> share(0.0f, 1.0f);
    for (int32_t bins = 0; bins <= 41; ++bins) {
        SCOPED_TRACE(testing::Message() << bins << " bins");
        std::vector<float> s(2 * static_cast<size_t>(bins) + 1), w1(static_cast<size_t>(bins) + 1),
            w2(static_cast<size_t>(bins) + 1);
        for (float& v : s) v = spread(random);
        for (float& v : w1) v = share(random);
        for (float& v : w2) v = share(random) < 0.5f ? 0.0f : 1.0f;
        // NaN, infinities, signed zeros and extremes at different bins of
        // both values of a bin and of the weights.
        for (int32_t k = 0; k < bins; ++k) {
            if (k % 5 == 1) s[2 * k] = specials[k % 8];
            if (k % 7 == 3) s[2 * k + 1] = specials[(k + 2) % 8];
            if (k % 6 == 2) w1[k] = weights[(k + 4) % 8];
        }
        const float scale = 1.0f / 4096.0f;
        std::vector<float> want(s.size(), -1.0f), got(s.size(), -1.0f);
        weightBandSpectrumPlain(want.data(), s.data(), w1.data(), w2.data(), 0, bins, scale);
        weightBandSpectrum(got.data(), s.data(), w1.data(), w2.data(), bins, scale);
        for (size_t i = 0; i < s.size(); ++i) ASSERT_EQ(bitsOf(got[i]), bitsOf(want[i])) << "value " << i;
    }
}

}  // namespace
}  // namespace velorin
