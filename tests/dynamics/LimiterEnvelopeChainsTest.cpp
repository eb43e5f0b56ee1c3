// The limiter envelopes with the backward and a forward recursion side by
// side (the true forward one run only until it meets the row) give the
// bits of the backward pass followed by the forward pass: music levels,
// one run and a pair, lengths from 1, decays of 0, 1, NaN, infinity and
// below 0, and rows that hold NaN, infinities, zeros of both signs,
// subnormals and negative levels.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dynamics/kernels/BandEngineKernelLoop.h"
#include "support/TestSupport.h"

namespace velorin {
namespace {

struct PassRun {
    int32_t n;
    const float* level;
    float* back;
    float* peak;
    float decay;
};

struct ChainRun {
    int32_t n;
    const float* level;
    float* back;
    float* peak;
    float decay;
    float* scratch;
};

TEST(LimiterEnvelopeChains, GiveTheTwoPassesBits)
{
    const std::vector<float> music = waveSamples(std::string(VELORIN_TEST_DATA) + "/music-a.wav");
    ASSERT_GT(music.size(), 40000u);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float odd[] = {nan, inf, -inf, 0.0f, -0.0f, 1e-40f, -1e-40f, -300.0f, 3.4e38f};
    const float decays[] = {0.0005f, 0.02f, 0.0f, 1.0f, nan, inf, -0.5f};
    for (const int32_t n : {1, 2, 3, 5, 64, 4097, 4224}) {
        for (const float decay : decays) {
            for (const int32_t form : {0, 1, 2}) {  // 0 music, 1 awkward values, 2 one loud level at the end
                std::vector<float> level[2], held[2];
                for (int32_t r = 0; r < 2; ++r) {
                    level[r].resize(n);
                    held[r].resize(n);
                    float env = 0.0f;
                    for (int32_t i = 0; i < n; ++i) {
                        const float x = music[static_cast<size_t>(2 * (i + 7000 * r) + r)];
                        env = std::max(std::fabs(x), 0.998f * env);
                        level[r][i] = env;
                        held[r][i] = 0.7f * env;
                        if (form == 1 && (i + 3 * r) % 7 == 0) level[r][i] = odd[(i / 7 + r) % 9];
                        if (form == 1 && (i + r) % 11 == 0) held[r][i] = odd[(i / 11 + 2 * r) % 9];
                    }
                    if (form == 2) level[r][n - 1] = 30000.0f;
                }
                for (const bool pair : {false, true}) {
                    std::vector<float> back[4], peak[4], scratch[2];
                    for (int32_t q = 0; q < 4; ++q) {
                        back[q].assign(n, -1.0f);
                        peak[q] = held[q & 1];
                    }
                    for (int32_t r = 0; r < 2; ++r) scratch[r].assign(n, 5.0f);
                    PassRun a{n, level[0].data(), back[0].data(), peak[0].data(), decay};
                    PassRun b{n, level[1].data(), back[1].data(), peak[1].data(), decay};
                    ChainRun c{n, level[0].data(), back[2].data(), peak[2].data(), decay, scratch[0].data()};
                    ChainRun d{n, level[1].data(), back[3].data(), peak[3].data(), decay, scratch[1].data()};
                    if (pair) {
                        bandkernel::envelopeLoops(a, b);
                        bandkernel::envelopeChains(c, d);
                    } else {
                        bandkernel::envelopeLoops(a);
                        bandkernel::envelopeChains(c);
                    }
                    for (int32_t r = 0; r < (pair ? 2 : 1); ++r)
                        for (int32_t i = 0; i < n; ++i) {
                            ASSERT_EQ(std::bit_cast<uint32_t>(back[r][i]),
                                      std::bit_cast<uint32_t>(back[r + 2][i]))
                                << n << " decay " << decay << " form " << form << " pair " << pair << " row "
                                << r << " back " << i;
                            ASSERT_EQ(std::bit_cast<uint32_t>(peak[r][i]),
                                      std::bit_cast<uint32_t>(peak[r + 2][i]))
                                << n << " decay " << decay << " form " << form << " pair " << pair << " row "
                                << r << " peak " << i;
                        }
                }
            }
        }
    }
}

}  // namespace
}  // namespace velorin
