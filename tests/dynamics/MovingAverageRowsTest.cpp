// The look-ahead smoothing's moving average against the plain form of its
// description (a running sum, each full window's mean as sum x 1 / (2w + 1),
// the shorter windows at the ends divided by their count), bit for bit,
// for one row and two, over lengths whose middle part is not a multiple
// of four.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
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

TEST(MovingAverageRows, FourRowsSideBySideEqualEachRowAlone)
{
    // Lengths whose full-window part is a multiple of four, one over and
    // three over, windows 0 and wide; music-like levels in row 0, tiny ones
    // in row 1, and awkward values (signed zeros, subnormals, infinities,
    // NaN, huge) in rows 2 and 3 so that a lane or position swapped in the
    // turns, or a sum taken in another order, shows. The NaN is the
    // processor's own (the one inf - inf makes): of two NaN operands an add
    // keeps the one the compiler put first, which neither form fixes.
    struct Case {
        int32_t n, w;
    };
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0.0f, 3.0f);
    const float awkward[] = {-0.0f,
                             0.0f,
                             1e-40f,
                             -1e-42f,
                             std::numeric_limits<float>::infinity(),
                             3.4e38f,
                             3.4e38f,
                             -3.4e38f,
                             -std::numeric_limits<float>::quiet_NaN(),
                             1.0f};
    for (const Case& c : {Case{16, 4}, Case{17, 4}, Case{19, 4}, Case{64, 0}, Case{67, 5}, Case{130, 32},
                          Case{256, 8}, Case{1027, 8}, Case{4096, 1024}}) {
        SCOPED_TRACE(testing::Message() << "n " << c.n << " w " << c.w);
        std::vector<std::vector<float>> s(4, std::vector<float>(c.n + 4));
        for (float& x : s[0]) x = u(rng);
        for (float& x : s[1]) x = u(rng) * 1e-3f;
        for (float& x : s[2]) x = u(rng) < 0.3f ? awkward[rng() % 10] : u(rng);
        for (size_t k = 0; k < s[3].size(); ++k) s[3][k] = k % 37 == 5 ? awkward[k % 10] : -u(rng);
        std::vector<std::vector<float>> d(4, std::vector<float>(c.n + 4, -7.0f));
        const float* const sp[4] = {s[0].data(), s[1].data(), s[2].data(), s[3].data()};
        float* const dp[4] = {d[0].data(), d[1].data(), d[2].data(), d[3].data()};
        movingAverageQuad(sp, dp, c.n, c.w);
        for (int32_t r = 0; r < 4; ++r) {
            const std::vector<float> want = plainAverage(s[r], c.n, c.w);
            EXPECT_EQ(0, std::memcmp(d[r].data(), want.data(), want.size() * sizeof(float))) << "row " << r;
        }
    }
}

}  // namespace velorin
