// The spectral worker's overlap reduction four bins a step (where AVX is
// kept) against the two-bin form it runs ahead of, bit for bit: music,
// special values (NaN of either sign and several payloads, infinities,
// signed zeros, subnormals, the largest floats) and random bit patterns,
// with counts that leave the two-bin form bins of its own; on music both
// against the scalar rule of a bin.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "modules/spectral/SpectralWorkerMath.h"
#include "support/TestSupport.h"

namespace velorin {

namespace {

// The scalar rule (the worker's form for a last odd bin): g2[k] times 1 - min(max(0, |x| - |x - g|) / (|g| +
// 1e-9), 1), in doubles, rounded to float.
void reduceBin(const float* xin, float* g2, int32_t k)
{
    const double xr = xin[2 * k];
    const double xi = xin[2 * k + 1];
    const double gr = g2[2 * k];
    const double gi = g2[2 * k + 1];
    const double in = std::sqrt(xr * xr + xi * xi);
    const double diff = std::sqrt((xr - gr) * (xr - gr) + (xi - gi) * (xi - gi));
    const double g = std::sqrt(gr * gr + gi * gi);
    const double r = std::min(std::max(0.0, in - diff) / (g + 1e-9), 1.0);
    const float w = static_cast<float>(1.0 - r);
    g2[2 * k] *= w;
    g2[2 * k + 1] *= w;
}

// Values where the four-bin form (then the two-bin form for what it left)
// and the two-bin form alone differ; with rule, also those where the
// two-bin form and the scalar rule differ.
int32_t mismatches(const std::vector<float>& xin, const std::vector<float>& g2, int32_t h, bool rule)
{
    std::vector<float> wide = g2;
    std::vector<float> pairs = g2;
    const int32_t k = spectral_worker::reduceOverlapWide(xin.data(), wide.data(), h);
    EXPECT_EQ(k, h / 4 * 4);
    EXPECT_EQ(spectral_worker::reduceOverlapPairs(xin.data(), wide.data(), k, h), h / 2 * 2);
    EXPECT_EQ(spectral_worker::reduceOverlapPairs(xin.data(), pairs.data(), 0, h), h / 2 * 2);
    int32_t bad = 0;
    for (size_t i = 0; i < 2 * static_cast<size_t>(h / 2 * 2); ++i)
        bad += std::bit_cast<uint32_t>(wide[i]) != std::bit_cast<uint32_t>(pairs[i]);
    if (rule) {
        std::vector<float> scalar = g2;
        for (int32_t j = 0; j < h / 2 * 2; ++j) {
            reduceBin(xin.data(), scalar.data(), j);
            bad += std::bit_cast<uint32_t>(scalar[2 * j]) != std::bit_cast<uint32_t>(pairs[2 * j]);
            bad += std::bit_cast<uint32_t>(scalar[2 * j + 1]) != std::bit_cast<uint32_t>(pairs[2 * j + 1]);
        }
    }
    return bad;
}

}  // namespace

TEST(SpectralWorkerOverlap, FourBinStepKeepsTheTwoBinBits)
{
    if (!spectral_worker::wideFormsRun()) GTEST_SKIP() << "no 256-bit registers here";
    // Music: the input's values from music-a, the harmonics' from music-b,
    // the harmonics near the input in some bins (the reduction's range).
    const std::vector<float> a = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    const std::vector<float> b = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-b.wav");
    constexpr int32_t kMusicBins = 20002;
    ASSERT_GT(a.size(), 2u * kMusicBins + 100000);
    ASSERT_GT(b.size(), 2u * kMusicBins + 100000);
    std::vector<float> x(2 * kMusicBins), g(2 * kMusicBins);
    for (int32_t i = 0; i < 2 * kMusicBins; ++i) {
        x[i] = 300.0f * a[i + 100000];
        g[i] = (i / 2) % 3 == 0 ? x[i] * 0.75f + b[i + 100000] : 40.0f * b[i + 100000];
    }
    EXPECT_EQ(mismatches(x, g, kMusicBins, true), 0) << "music";

    // Special values against each other in all four parts of a bin, then
    // against random patterns, then random against random.
    const uint32_t special[] = {0x00000000u, 0x80000000u, 0x7F800000u, 0xFF800000u, 0x7FC00000u, 0xFFC00000u,
                                0x7FC12345u, 0xFF812345u, 0x00000001u, 0x80000001u, 0x007FFFFFu, 0x807FFFFFu,
                                0x7F7FFFFFu, 0xFF7FFFFFu, 0x3F800000u, 0xBF800000u};
    uint32_t state = 2024u;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    constexpr int32_t kBins = 65536 + 4096 + 3;
    std::vector<float> xs(2 * kBins), gs(2 * kBins);
    for (int32_t k = 0; k < kBins; ++k) {
        uint32_t parts[4];
        for (int32_t p = 0; p < 4; ++p) {
            const int32_t digit = (k >> (4 * p)) & 15;
            parts[p] = k < 65536 ? special[digit] : (k < 65536 + 2048 && p % 2 ? special[digit] : next());
        }
        xs[2 * k] = std::bit_cast<float>(parts[0]);
        xs[2 * k + 1] = std::bit_cast<float>(parts[1]);
        gs[2 * k] = std::bit_cast<float>(parts[2]);
        gs[2 * k + 1] = std::bit_cast<float>(parts[3]);
    }
    EXPECT_EQ(mismatches(xs, gs, kBins, false), 0) << "specials and random patterns";
    for (const int32_t h : {1, 2, 6, 7, 2048}) EXPECT_EQ(mismatches(xs, gs, h, false), 0) << h << " bins";
}

}  // namespace velorin
