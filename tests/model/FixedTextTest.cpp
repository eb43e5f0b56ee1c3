#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "params/FixedText.h"

namespace velorin {
namespace {

// fixedText is snprintf's "%.7f" and "%.9f" of a float's value, cut at the
// capacity alike: on the values a settings text meets, on every kind of
// float (subnormals, infinities, NaNs of both signs, signed zeros), on the
// dyadic values whose text ends exactly half way at the precision (the
// rounding of ties), on a dense run of the usual range and on random bits.
TEST(FixedText, IsTheTextOfThePrintfFormat)
{
    std::vector<float> values = {0.0f,
                                 -0.0f,
                                 1.0f,
                                 -1.5f,
                                 0.1f,
                                 -12.25f,
                                 100.0f,
                                 1e-9f,
                                 5e-8f,
                                 -5e-10f,
                                 0.5f,
                                 1e30f,
                                 -3e38f,
                                 2.5e-8f,
                                 1e-45f,
                                 -1e-45f,
                                 1.1754942e-38f,
                                 std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::lowest(),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(),
                                 -std::numeric_limits<float>::quiet_NaN()};
    for (int m = 1; m <= 40; ++m)
        for (int k = 1; k < 64; k += 2) {
            values.push_back(std::ldexp(static_cast<float>(k), -m));
            values.push_back(-std::ldexp(static_cast<float>(k), -m));
            values.push_back(std::ldexp(static_cast<float>(k), -m) + static_cast<float>(k));
        }
    for (float v = -48.0f; v <= 48.0f; v += 0.0009765625f) values.push_back(v);
    std::mt19937 rng(20251230);
    for (int i = 0; i < 200000; ++i) values.push_back(std::bit_cast<float>(static_cast<uint32_t>(rng())));

    for (const int precision : {7, 9}) {
        for (const float value : values) {
            for (const size_t capacity : {size_t{1024}, size_t{64}, size_t{6}, size_t{1}}) {
                char expected[1024];
                char text[1024];
                std::snprintf(expected, capacity, "%.*f", precision, static_cast<double>(value));
                const size_t length = fixedText(text, capacity, static_cast<double>(value), precision);
                ASSERT_STREQ(text, expected) << value << " at " << precision << ", capacity " << capacity;
                ASSERT_EQ(length, std::string(expected).size());
            }
        }
    }
    char untouched = 'x';
    EXPECT_EQ(fixedText(&untouched, 0, 1.0, 7), 0u);
    EXPECT_EQ(untouched, 'x');
}

}  // namespace
}  // namespace velorin
