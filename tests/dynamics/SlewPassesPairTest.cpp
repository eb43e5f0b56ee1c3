// The slew passes of two rows side by side give each row's own passes'
// bits: music gains, odd lengths, and rows that hold NaN, infinities,
// zeros of both signs, subnormals and negative gains.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dynamics/kernels/BandEngineKernel.h"
#include "support/TestSupport.h"

namespace velorin {
namespace {

TEST(SlewPassesPair, GivesEachRowsOwnPasses)
{
    const std::vector<float> music = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    ASSERT_GT(music.size(), 20000u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float odd[] = {nan, inf, -inf, 0.0f, -0.0f, 1e-40f, -1e-40f, -0.5f, 3.4e38f};
    for (const int32_t n : {1, 2, 7, 64, 4097}) {
        for (const bool awkward : {false, true}) {
            // Gains in (0, 1] from the music's level; the awkward rows put
            // the odd values at every ninth sample (the second row offset).
            std::vector<float> gains[2];
            std::vector<float> band[2];
            for (int32_t r = 0; r < 2; ++r) {
                gains[r].resize(n);
                band[r].resize(n);
                for (int32_t i = 0; i < n; ++i) {
                    const float x = music[static_cast<size_t>(2 * (i + 3000 * r) + r)];
                    gains[r][i] = 1.0f / (1.0f + std::fabs(x) / 4000.0f);
                    band[r][i] = x;
                    if (awkward && (i + 4 * r) % 9 == 0) gains[r][i] = odd[(i / 9 + r) % 9];
                }
            }
            std::vector<float> g1[2] = {gains[0], gains[1]};
            std::vector<float> b1[2] = {band[0], band[1]};
            for (int32_t r = 0; r < 2; ++r)
                bandkernel::slewPasses<true>(g1[r].data(), b1[r].data(), n, r == 0 ? 0.75f : 1.25f);
            bandkernel::slewPassesPair(gains[0].data(), band[0].data(), 0.75f, gains[1].data(),
                                       band[1].data(), 1.25f, n);
            for (int32_t r = 0; r < 2; ++r)
                for (int32_t i = 0; i < n; ++i) {
                    ASSERT_EQ(std::bit_cast<uint32_t>(g1[r][i]), std::bit_cast<uint32_t>(gains[r][i]))
                        << n << " " << awkward << " row " << r << " gain " << i;
                    ASSERT_EQ(std::bit_cast<uint32_t>(b1[r][i]), std::bit_cast<uint32_t>(band[r][i]))
                        << n << " " << awkward << " row " << r << " band " << i;
                }
        }
    }
}

}  // namespace
}  // namespace velorin
