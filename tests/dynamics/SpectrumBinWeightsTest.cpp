// The side chains' spectrum weighting in place (the AGC detector's scaled
// weights, the band engine's plain ones): the eight-bin form with its
// one-bin tail against the detector's former loop, bit for bit, on the
// spectrum of a music block and on values with NaN, infinities, signed
// zeros and subnormals, for every bin count to 41 and a whole transform's
// 2,049 bins.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "dynamics/SpectrumBinWeights.h"
#include "platform/VectorForms.h"
#include "support/TestSupport.h"

namespace velorin {
namespace {

// The loop as the detector wrote it.
std::vector<float> referenceBins(std::vector<float> y, const std::vector<float>& weights, float scale,
                                 bool scaled, int32_t bins)
{
    for (int32_t k = 0; k < bins; ++k) {
        const float w = scaled ? scale * weights[k] : weights[k];
        y[2 * k] *= w;
        y[2 * k + 1] *= w;
    }
    return y;
}

TEST(SpectrumBinWeights, EightBinFormGivesTheOneBinLoopsBits)
{
    if (!wideRegistersAvailable()) GTEST_SKIP() << "no AVX: only the one-bin loop runs";
    const std::vector<float> music = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    ASSERT_GT(music.size(), 10000u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float specials[] = {nan, inf, -inf, 0.0f, -0.0f, 1e-40f, 3e38f, -7.0f};
    // The weights stay numbers (the curves are): of two NaN operands the
    // processor keeps the one the compiler happened to put first.
    const float odd[] = {1.0f, 0.0f, -0.0f, 1e-40f, 3e38f, -7.0f, 1e-20f, 0.5f};
    std::vector<int32_t> counts;
    for (int32_t bins = 0; bins <= 41; ++bins) counts.push_back(bins);
    counts.push_back(2049);
    for (const int32_t bins : counts) {
        for (const int32_t form : {0, 1}) {  // 0 music values, 1 with awkward values
            std::vector<float> y(2 * static_cast<size_t>(bins) + 2), weights(static_cast<size_t>(bins) + 1);
            for (size_t i = 0; i < y.size(); ++i) y[i] = music[(3000 + i) % music.size()] * 900.0f;
            for (int32_t k = 0; k <= bins; ++k) weights[k] = 0.25f + 0.01f * static_cast<float>(k % 53);
            if (form == 1)
                for (int32_t k = 0; k < bins; ++k) {
                    if (k % 5 == 1) y[2 * k] = specials[k % 8];
                    if (k % 7 == 3) y[2 * k + 1] = specials[(k + 2) % 8];
                    if (k % 6 == 2) weights[k] = odd[(k + 4) % 8];
                }
            for (const bool scaled : {true, false}) {
                SCOPED_TRACE(testing::Message() << bins << " bins, form " << form << ", scaled " << scaled);
                const float scale = 0.37f;
                const std::vector<float> want = referenceBins(y, weights, scale, scaled, bins);
                std::vector<float> got = y;
                if (scaled)
                    weightBins<true>(got.data(), weights.data(), scale, bins);
                else
                    weightBins<false>(got.data(), weights.data(), scale, bins);
                EXPECT_EQ(std::memcmp(got.data(), want.data(), sizeof(float) * got.size()), 0);
            }
        }
    }
}

}  // namespace
}  // namespace velorin
