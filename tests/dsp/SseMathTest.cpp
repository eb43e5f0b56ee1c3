#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dsp/SseMath.h"

namespace velorin {
namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(SseMath, MinAndMaxTakeTheSecondOperandOnNaN)
{
    EXPECT_EQ(sseMin(1.0f, 2.0f), 1.0f);
    EXPECT_EQ(sseMin(2.0f, 1.0f), 1.0f);
    EXPECT_EQ(sseMax(1.0f, 2.0f), 2.0f);
    EXPECT_EQ(sseMin(kNaN, 3.0f), 3.0f);
    EXPECT_TRUE(std::isnan(sseMin(3.0f, kNaN)));
    EXPECT_EQ(sseMax(kNaN, 3.0f), 3.0f);
    EXPECT_TRUE(std::isnan(sseMax(3.0f, kNaN)));
    // Equal operands give the second: -0 and +0 tell which.
    EXPECT_TRUE(std::signbit(sseMin(0.0f, -0.0f)));
    EXPECT_FALSE(std::signbit(sseMax(-0.0f, 0.0f)));
}

TEST(SseMath, EstimatesStayWithinTheirErrorBound)
{
    const float bound = 1.5f / 4096.0f;
    for (float x : {1e-30f, 1e-6f, 0.3f, 1.0f, 2.0f, 7.5f, 32768.0f, 1e20f}) {
        EXPECT_NEAR(approxRcp(x) * x, 1.0f, bound) << x;
        EXPECT_NEAR(approxRsqrt(x) * std::sqrt(x), 1.0f, bound) << x;
        EXPECT_NEAR(approxSqrt(x) / std::sqrt(x), 1.0f, 2.0f * bound) << x;
    }
    EXPECT_EQ(approxSqrt(0.0f), 0.0f);
    EXPECT_TRUE(std::isinf(approxRcp(0.0f)));
}

}  // namespace
}  // namespace velorin
