// The spectral processors' square root: close to the exact one over the
// whole range of positive floats, subnormal powers included (whose estimate
// alone is +inf).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "modules/spectral/MagnitudeFrames.h"

namespace velorin {

TEST(RefinedMagnitude, FollowsTheSquareRootDownToSubnormals)
{
    const float smallest = std::numeric_limits<float>::denorm_min();
    const float normal = std::numeric_limits<float>::min();
    for (float x :
         {smallest, 1e-44f, 1e-40f, 0.5f * normal, normal, 2.0f * normal, 1e-20f, 1.0f, 3.0e7f, 1e38f}) {
        SCOPED_TRACE(x);
        const double exact = std::sqrt(static_cast<double>(x));
        EXPECT_NEAR(refinedSqrt(x), exact, 1e-6 * exact);
    }
    EXPECT_EQ(refinedSqrt(0.0f), 0.0f);
    // Two subnormal parts give a finite magnitude.
    const float m = refinedMagnitude(1e-20f, 1e-20f);
    EXPECT_TRUE(std::isfinite(m));
    EXPECT_GE(m, 0.0f);
}

// The four-lane form gives the scalar bits for every kind of value: zeros,
// subnormals, normals of every exponent, infinity and NaN, and the
// magnitude of interleaved pairs likewise.
TEST(RefinedMagnitude, FourLanesGiveTheScalarBits)
{
    auto bitsOf = [](float v) {
        uint32_t b;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    alignas(16) float in[4];
    alignas(16) float out[4];
    int32_t lane = 0;
    uint32_t checked = 0;
    for (uint64_t pattern = 0; pattern <= 0xFFFFFFFFull; pattern += 65521) {
        const uint32_t p = static_cast<uint32_t>(pattern);
        std::memcpy(&in[lane], &p, sizeof p);
        if (++lane < 4) continue;
        lane = 0;
        _mm_store_ps(out, refinedSqrt4(_mm_load_ps(in)));
        for (int32_t i = 0; i < 4; ++i) {
            const float scalar = refinedSqrt(in[i]);
            ASSERT_EQ(bitsOf(out[i]), bitsOf(scalar)) << bitsOf(in[i]);
            ++checked;
        }
    }
    EXPECT_GT(checked, 60000u);
    const float specials[4] = {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(), INFINITY};
    _mm_store_ps(out, refinedSqrt4(_mm_loadu_ps(specials)));
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(bitsOf(out[i]), bitsOf(refinedSqrt(specials[i]))) << i;

    const float pairs[8] = {3.0f, 4.0f, 1e-20f, 1e-20f, -7.5f, 0.0f, 1e20f, -1e19f};
    _mm_store_ps(out, refinedMagnitudesAt(pairs, 0));
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(bitsOf(out[i]), bitsOf(refinedMagnitude(pairs[2 * i], pairs[2 * i + 1]))) << i;
}

}  // namespace velorin
