// The burst weights of two rows spread side by side give each row's own
// spread: lengths around the spread's start, overlaps that leave nothing
// to spread, and weights that hold NaN, infinities, zeros of both signs,
// subnormals and negative values.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "dynamics/kernels/BandEngineKernelLoop.h"

namespace velorin {
namespace {

TEST(BurstWeightsPair, GivesEachRowsOwnSpread)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float odd[] = {nan, inf, -inf, 0.0f, -0.0f, 1e-40f, -1e-40f, -0.25f, 1.0f};
    struct Case {
        int32_t n;
        int32_t overlap;
    };
    const Case cases[] = {{1, 0}, {2, 0}, {3, 100}, {4096, 2048}, {4224, 1000}, {200, 199}, {5, 400}};
    for (const Case& k : cases) {
        for (const bool awkward : {false, true}) {
            std::vector<float> rows[2];
            for (int32_t r = 0; r < 2; ++r) {
                rows[r].resize(k.n);
                for (int32_t i = 0; i < k.n; ++i) {
                    const int32_t t = i + 37 * r;
                    rows[r][i] = (r == 0 ? 0.6f : 0.1f) +
                                 ((t / 90) % 4 == 0 ? 0.8f * std::fabs(std::sin(0.05f * t)) : 0.0f);
                    if (awkward && (i + r) % 13 == 0) rows[r][i] = odd[(i / 13 + r) % 9];
                }
            }
            std::vector<float> own[2] = {rows[0], rows[1]};
            for (std::vector<float>& row : own) bandkernel::spreadBurstWeights(row.data(), k.n, k.overlap);
            bandkernel::spreadBurstWeightsPair(rows[0].data(), rows[1].data(), k.n, k.overlap);
            for (int32_t r = 0; r < 2; ++r)
                for (int32_t i = 0; i < k.n; ++i)
                    ASSERT_EQ(std::bit_cast<uint32_t>(own[r][i]), std::bit_cast<uint32_t>(rows[r][i]))
                        << k.n << " " << k.overlap << " " << awkward << " row " << r << " at " << i;
        }
    }
}

}  // namespace
}  // namespace velorin
