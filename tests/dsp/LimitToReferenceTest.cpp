// Spectral limiting to a reference, all forms against a double-precision
// reference of the formula; and the frame-weight names against the formulas
// they stand for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "DspTestSupport.h"
#include "core/ScratchPool.h"
#include "dsp/FrameWeights.h"
#include "dsp/LimitToReference.h"

namespace velorin {

namespace {

// Expected pair k after limiting (exact formula, no guards).
void expectedPair(const float* x, const float* y, float factor, int k, double out[2])
{
    const double xm = std::hypot(static_cast<double>(x[2 * k]), static_cast<double>(x[2 * k + 1]));
    const double ym = std::hypot(static_cast<double>(y[2 * k]), static_cast<double>(y[2 * k + 1]));
    const double g = xm > 0.0 ? std::min(factor * ym / xm, 1.0) : 1.0;
    out[0] = x[2 * k] * g;
    out[1] = x[2 * k + 1] * g;
}

}  // namespace

// Both forms limit every bin below Nyquist to factor x the reference; the
// estimated form within its 12-bit estimates, the guarded one to float
// precision. Silent bins of X stay silent, a silent reference silences X,
// and nothing from count/2 on is touched.
TEST(LimitToReference, EveryFormMatchesTheFormula)
{
    const int count = 38;  // 19 bins: four groups of four and three left over
    std::vector<float> x(count + 4), y(count + 4);
    fillNoise(x.data(), x.size(), 1000.0f, 3);
    fillNoise(y.data(), y.size(), 1000.0f, 4);
    x[6] = x[7] = 0.0f;    // silent X
    y[10] = y[11] = 0.0f;  // silent Y
    x[14] = x[15] = y[14] = y[15] = 0.0f;
    struct Form {
        const char* name;
        void (*limit)(int32_t, float*, const float*, float);
        double tolerance;
    };
    for (const Form& form :
         {Form{"estimated", limitToReference, 1e-3}, Form{"guarded", limitToReferenceGuarded, 1e-5}}) {
        for (float factor : {0.5f, 1.0f, 3.0f}) {
            std::vector<float> out = x;
            form.limit(count, out.data(), y.data(), factor);
            for (int k = 0; k < count / 2; ++k) {
                double e[2];
                expectedPair(x.data(), y.data(), factor, k, e);
                for (int j = 0; j < 2; ++j)
                    EXPECT_NEAR(out[2 * k + j], e[j], form.tolerance * 1000.0) << form.name << " bin " << k;
            }
            EXPECT_EQ(out[6], 0.0f);
            EXPECT_NEAR(out[10], 0.0f, 1e-6f);
            for (int i = count; i < count + 4; ++i) EXPECT_EQ(out[i], x[i]) << form.name;
        }
    }
}

TEST(LimitToReference, TheFixedFormCoversTheBinsBelowNyquistOfA256PointSpectrum)
{
    std::vector<float> x(258), y(258), a, b;
    fillNoise(x.data(), x.size(), 500.0f, 5);
    fillNoise(y.data(), y.size(), 200.0f, 6);
    a = b = x;
    limitToReference256(a.data(), y.data(), 1.5f);
    limitToReference(256, b.data(), y.data(), 1.5f);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a[256], x[256]);
    float nyquist = -8.0f;
    const float reference = 2.0f;
    limitNyquistToReference(&nyquist, &reference, 1.0f);
    EXPECT_NEAR(nyquist, -2.0f, 1e-6f);
    limitNyquistToReference(&nyquist, &reference, 4.0f);
    EXPECT_NEAR(nyquist, -2.0f, 1e-6f);
}

// The weights of a 4,096-sample frame overlapping by half, by their formulas.
TEST(FrameWeights, NamesStandForTheirFormulas)
{
    ScratchPool* pool = ScratchPool::create();
    AnalysisTables* tables = AnalysisTables::create(4096);
    ASSERT_TRUE(pool && tables);
    AnalysisTableSpec spec;
    spec.frameLength = 4096;
    spec.overlap = spec.tailOverlap = 2048;
    spec.fftOrder = 12;
    spec.scratchPool = pool;
    spec.tables = tables;
    spec.refresh(0);
    const FrameWeights w = frameWeightsOf(*tables);
    const int n = 4096, h = 2048;
    const double l = w.blendFloor;
    EXPECT_FLOAT_EQ(w.blendFloor, 0.025f);
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double u = w.frameWindow[i];
        const double s = w.alternateWindow[i];
        sum += u;
        ASSERT_EQ(w.outputWeight[i], w.frameWindow[i]);
        ASSERT_NEAR(w.frameReciprocal[i] * (0.9999 * u + 0.0001), 1.0, 1e-6) << i;
        ASSERT_NEAR(w.detectionWeight[i] * std::max(u, 1e-10), 1.0, 1e-6) << i;
        ASSERT_NEAR(w.alternateReciprocal[i] * s, 1.0, 1e-6) << i;
        ASSERT_NEAR(w.toAlternateWindow[i] * u, s, 1e-5) << i;
        ASSERT_NEAR(w.toFrameWindow[i] * s, u, 1e-5) << i;
        const bool edge = i < 32 || i >= n - 32;
        if (edge)
            ASSERT_EQ(w.edgeFreeReciprocal[i], 0.0f) << i;
        else
            ASSERT_NEAR(w.edgeFreeReciprocal[i] * (u * (1.0 - l) + l), 1.0, 1e-6) << i;
        // U x input weight of this block and the one a hop before sum to 1.
        if (i < h) {
            ASSERT_NEAR(u * w.inputWeight[i] + w.frameWindow[i + h] * w.inputWeight[i + h], 1.0, 1e-5) << i;
        }
    }
    EXPECT_NEAR(w.frameWindowSum, sum, 1e-3 * sum);
    AnalysisTables::destroy(tables);
    ScratchPool::destroy(pool);
}

}  // namespace velorin
