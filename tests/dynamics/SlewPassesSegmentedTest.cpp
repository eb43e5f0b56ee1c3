// The slew passes in segments give the serial passes' bits: music gains,
// lengths around the segments' fours, long dips whose carry crosses a
// segment's start, and rows that hold NaN, infinities, zeros of both
// signs, subnormals and negative gains.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dynamics/kernels/BandEngineKernel.h"
#include "support/TestSupport.h"

namespace velorin {
namespace {

enum class Fill { kMusic, kAwkward, kDips, kAwkwardRuns };

std::vector<float> gainRow(const std::vector<float>& music, int32_t n, Fill fill)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float odd[] = {nan, inf, -inf, 0.0f, -0.0f, 1e-40f, -1e-40f, -0.5f, 3.4e38f};
    std::vector<float> g(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const float x = music[static_cast<size_t>(2 * i + 1)];
        g[i] = 1.0f / (1.0f + std::fabs(x) / 4000.0f);
        // Deep dips every 700 positions: their carry runs hundreds of steps.
        if (fill == Fill::kDips && i % 700 == 350) g[i] = 1e-3f;
        if (fill == Fill::kAwkward && i % 9 == 0) g[i] = odd[(i / 9) % 9];
        if (fill == Fill::kAwkwardRuns && (i / 37) % 5 == 0) g[i] = odd[(i / 185) % 9];
    }
    return g;
}

void expectSameBits(const std::vector<float>& serial, const std::vector<float>& segmented, int32_t n,
                    const char* what, Fill fill, bool apply)
{
    for (int32_t i = 0; i < n; ++i)
        ASSERT_EQ(std::bit_cast<uint32_t>(serial[i]), std::bit_cast<uint32_t>(segmented[i]))
            << n << " fill " << static_cast<int>(fill) << " apply " << apply << " " << what << " " << i;
}

TEST(SlewPassesSegmented, GivesTheSerialPassesBits)
{
    const std::vector<float> music = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    ASSERT_GT(music.size(), 20000u);
    for (const int32_t n : {1, 255, 256, 257, 259, 271, 272, 273, 1000, 4095, 4096, 4097, 4224}) {
        for (const Fill fill : {Fill::kMusic, Fill::kAwkward, Fill::kDips, Fill::kAwkwardRuns}) {
            const std::vector<float> gains = gainRow(music, n, fill);
            std::vector<float> band(static_cast<size_t>(n));
            for (int32_t i = 0; i < n; ++i) band[i] = music[static_cast<size_t>(2 * i + 5000)];
            for (const bool apply : {false, true}) {
                std::vector<float> g1 = gains, b1 = band, g2 = gains, b2 = band;
                std::vector<float> scratch(static_cast<size_t>(n) + 1, 7.0f);
                if (apply) {
                    bandkernel::slewPasses<true>(g1.data(), b1.data(), n, 0.75f);
                    bandkernel::slewPassesSegmented<true>(g2.data(), b2.data(), n, 0.75f, scratch.data());
                } else {
                    bandkernel::slewPasses<false>(g1.data(), nullptr, n, 0.0f);
                    bandkernel::slewPassesSegmented<false>(g2.data(), nullptr, n, 0.0f, scratch.data());
                }
                EXPECT_EQ(scratch[static_cast<size_t>(n)], 7.0f) << "scratch written past n";
                expectSameBits(g1, g2, n, "gain", fill, apply);
                expectSameBits(b1, b2, n, "band", fill, apply);
            }
        }
    }
}

// Two rows side by side (a pair's passes) give each row's serial passes:
// the second row's values differ from the first's, so a lane or row mixed
// up shows.
TEST(SlewPassesSegmented, PairGivesEachRowsSerialPasses)
{
    const std::vector<float> music = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    ASSERT_GT(music.size(), 20000u);
    for (const int32_t n : {7, 256, 1001, 4096, 4224}) {
        for (const Fill fill : {Fill::kMusic, Fill::kAwkward, Fill::kDips, Fill::kAwkwardRuns}) {
            std::vector<float> gains[2] = {gainRow(music, n, fill), gainRow(music, n, fill)};
            std::reverse(gains[1].begin(), gains[1].end());
            std::vector<float> band[2] = {std::vector<float>(n), std::vector<float>(n)};
            for (int32_t i = 0; i < n; ++i) {
                band[0][i] = music[static_cast<size_t>(2 * i + 5000)];
                band[1][i] = music[static_cast<size_t>(2 * i + 9001)];
            }
            std::vector<float> g1[2] = {gains[0], gains[1]};
            std::vector<float> b1[2] = {band[0], band[1]};
            const float scale[2] = {0.75f, 1.25f};
            for (int32_t r = 0; r < 2; ++r)
                bandkernel::slewPasses<true>(g1[r].data(), b1[r].data(), n, scale[r]);
            std::vector<float> scratchRows[2] = {std::vector<float>(n), std::vector<float>(n)};
            float* g[2] = {gains[0].data(), gains[1].data()};
            float* b[2] = {band[0].data(), band[1].data()};
            float* w[2] = {scratchRows[0].data(), scratchRows[1].data()};
            bandkernel::slewPassesSegmented<true, 2>(g, b, n, scale, w);
            for (int32_t r = 0; r < 2; ++r) {
                expectSameBits(g1[r], gains[r], n, r == 0 ? "pair gain 0" : "pair gain 1", fill, true);
                expectSameBits(b1[r], band[r], n, r == 0 ? "pair band 0" : "pair band 1", fill, true);
            }
        }
    }
}

}  // namespace
}  // namespace velorin
