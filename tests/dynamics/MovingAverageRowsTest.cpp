// The look-ahead smoothing's moving average against the plain form of its
// description (a running sum, each full window's mean as sum x 1 / (2w + 1),
// the shorter windows at the ends divided by their count), bit for bit,
// for one row and two, over lengths whose middle part is not a multiple
// of four.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "dynamics/MovingAverageRows.h"

namespace velorin {

namespace {

std::vector<float> plainAverage(const std::vector<float>& s, int32_t n, int32_t w)
{
    std::vector<float> d(s.size(), -7.0f);
    float sum = 0.0f;
    for (int32_t j = 0; j < w; ++j) sum += s[j];
    for (int32_t i = 0; i < w; ++i) {
        sum += s[i + w];
        d[i] = sum / static_cast<float>(i + w + 1);
    }
    const float inv = 1.0f / static_cast<float>(2 * w + 1);
    for (int32_t i = w; i < n - w; ++i) {
        sum += s[i + w];
        d[i] = sum * inv;
        sum -= s[i - w];
    }
    for (int32_t i = std::max(n - w, w); i < n; ++i) {
        d[i] = sum / static_cast<float>(n - i + w);
        sum -= s[i - w];
    }
    return d;
}

}  // namespace

TEST(MovingAverageRows, OneAndTwoRowsEqualTheRunningSumBitForBit)
{
    struct Case {
        int32_t n, w;
    };
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0.0f, 3.0f);
    for (const Case& c :
         {Case{64, 0}, Case{64, 1}, Case{67, 5}, Case{130, 32}, Case{1027, 8}, Case{4096, 1024}}) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " w " << c.w);
        std::vector<float> a(c.n + 4), b(c.n + 4);
        for (float& x : a) x = u(rng);
        for (float& x : b) x = u(rng) * 1e-3f;
        const std::vector<float> wantA = plainAverage(a, c.n, c.w);
        const std::vector<float> wantB = plainAverage(b, c.n, c.w);
        std::vector<float> one(a.size(), -7.0f), two0(a.size(), -7.0f), two1(a.size(), -7.0f);
        movingAverageRows(a.data(), one.data(), nullptr, nullptr, c.n, c.w);
        movingAverageRows(a.data(), two0.data(), b.data(), two1.data(), c.n, c.w);
        // The four floats after the row stay as they were.
        EXPECT_EQ(0, std::memcmp(one.data(), wantA.data(), one.size() * sizeof(float)));
        EXPECT_EQ(0, std::memcmp(two0.data(), wantA.data(), two0.size() * sizeof(float)));
        EXPECT_EQ(0, std::memcmp(two1.data(), wantB.data(), two1.size() * sizeof(float)));
    }
}

}  // namespace velorin
