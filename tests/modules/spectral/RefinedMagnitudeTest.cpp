// The spectral processors' square root: close to the exact one over the
// whole range of positive floats, subnormal powers included (whose estimate
// alone is +inf).
#include <gtest/gtest.h>

#include <cmath>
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

}  // namespace velorin
