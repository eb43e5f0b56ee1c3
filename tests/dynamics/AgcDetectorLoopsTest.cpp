// The level detector's window loops: the eight-, four- and one-value steps
// against the one-value formulas, bit for bit, at every length to 21 and
// with the input scaled in place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dynamics/AgcDetectorLoops.h"

namespace velorin {
namespace {

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    // Empty rows have no data pointer to compare.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

TEST(AgcDetectorLoops, EveryStepGivesTheOneValueBits)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-2.0f, 2.0f);
    const float odd[] = {-0.0f, std::numeric_limits<float>::infinity(), 1e-40f, -3e38f};
    for (int32_t n = 0; n <= 21; ++n) {
        for (int32_t from : {0, 1, 3}) {
            if (from > n) continue;
            for (bool scaled : {false, true}) {
                std::vector<float> v(n), w(n), carried(n), tail(n);
                for (int32_t i = 0; i < n; ++i) {
                    v[i] = i % 7 == 3 ? odd[i % 4] : u(rng);
                    w[i] = u(rng);
                    carried[i] = u(rng);
                    tail[i] = u(rng);
                }
                const float scale = 0.37f;
                const float* s = scaled ? &scale : nullptr;
                // The one-value formulas.
                std::vector<float> x0 = v, y0(n, 7.0f), ob0(n, 7.0f);
                std::vector<float> y1(n, 7.0f), ob1(n, 7.0f);
                for (int32_t i = 0; i < n; ++i) {
                    const float vi = scaled ? v[i] * scale : v[i];
                    if (scaled) x0[i] = vi;
                    y0[i] = std::fabs(vi * w[i] + carried[i]);
                    if (i >= from) {
                        ob1[i] = vi * w[i];
                        y1[i] = std::fabs(vi * tail[i]);
                    }
                }
                for (bool wide : {true, false}) {
                    SCOPED_TRACE(testing::Message() << "n " << n << " from " << from << " scaled " << scaled
                                                    << " wide " << wide);
                    // In place: the input row is both v and x.
                    std::vector<float> x = v, y(n, 7.0f);
                    overlapLevels(x.data(), x.data(), w.data(), carried.data(), y.data(), s, n, wide);
                    EXPECT_TRUE(sameBits(x, x0));
                    EXPECT_TRUE(sameBits(y, y0));
                    std::vector<float> xt = v, yt(n, 7.0f), ob(n, 7.0f);
                    tailLevels(xt.data(), xt.data(), w.data(), tail.data(), ob.data(), yt.data(), s, from, n,
                               wide);
                    std::vector<float> xt0 = v;
                    for (int32_t i = from; i < n; ++i)
                        if (scaled) xt0[i] = v[i] * scale;
                    EXPECT_TRUE(sameBits(xt, xt0));
                    EXPECT_TRUE(sameBits(yt, y1));
                    EXPECT_TRUE(sameBits(ob, ob1));
                }
            }
        }
    }
}

}  // namespace
}  // namespace velorin
