// The AGC's smallest gain over a row range: the four- and eight-lane forms
// against the one-value loop, bit for bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "dynamics/AgcRowMinimum.h"
#include "platform/VectorForms.h"

namespace velorin {
namespace {

uint32_t bitsOf(float x)
{
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

TEST(AgcRowMinimum, TheLaneFormsGiveTheOneValueLoopsBits)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::vector<float> values;
    };
    // Placed at the start, the middle and the end of rows of every length
    // from 0 to 41 over a background of gains in (0.2, 1.2).
    const Case cases[] = {
        {"background only", {}},
        {"a NaN", {nan}},
        {"-0 before +0", {-0.0f, 0.5f, 0.0f}},
        {"+0 before -0", {0.0f, 0.5f, -0.0f}},
        {"-0 in one lane, +0 earlier in another", {0.7f, 0.0f, 0.9f, 0.8f, -0.0f}},
        {"+0 and -0 four apart", {0.0f, 0.7f, 0.7f, 0.7f, -0.0f}},
        {"negative and -inf", {-2.0f, -inf}},
        {"+inf and values above 1", {inf, 3.0f}},
        {"a tiny value", {1e-38f}},
    };
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(0.2f, 1.2f);
    for (const Case& c : cases) {
        for (int32_t n = 0; n <= 41; ++n) {
            for (int32_t at : {0, n / 2, n - static_cast<int32_t>(c.values.size())}) {
                std::vector<float> g(n + 2);
                std::vector<float> q(n + 2);
                for (float& x : g) x = u(rng);
                for (float& x : q) x = u(rng);
                for (size_t k = 0; k < c.values.size(); ++k) {
                    const int32_t i = at + static_cast<int32_t>(k) + 1;
                    if (i >= 1 && i <= n) g[i] = c.values[k];
                }
                for (const float* times :
                     {static_cast<const float*>(nullptr), static_cast<const float*>(q.data())}) {
                    SCOPED_TRACE(testing::Message()
                                 << c.name << " n " << n << " at " << at << " times " << (times != nullptr));
                    const uint32_t plain = bitsOf(rowMinimumPlain(g.data(), times, 1, n + 1));
                    EXPECT_EQ(bitsOf(rowMinimumFour(g.data(), times, 1, n + 1)), plain);
                    if (wideRegistersAvailable()) {
                        EXPECT_EQ(bitsOf(rowMinimumEight(g.data(), times, 1, n + 1)), plain);
                    }
                }
            }
        }
    }
}

TEST(AgcRowMinimum, TheOneValueLoopsRule)
{
    // The first of equal smallest values stays; NaN is passed over; an
    // empty range or one of values at or above 1 gives 1.
    const float g[] = {0.5f, -0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), 0.25f, 2.0f};
    EXPECT_EQ(bitsOf(rowMinimumPlain(g, nullptr, 0, 3)), bitsOf(-0.0f));
    EXPECT_EQ(rowMinimumPlain(g, nullptr, 2, 5), 0.0f);
    EXPECT_EQ(rowMinimumPlain(g, nullptr, 3, 5), 0.25f);
    EXPECT_EQ(rowMinimumPlain(g, nullptr, 5, 6), 1.0f);
    EXPECT_EQ(rowMinimumPlain(g, nullptr, 2, 2), 1.0f);
}

}  // namespace
}  // namespace velorin
