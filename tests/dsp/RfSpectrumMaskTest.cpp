// The RF spectrum display: its tables at 192 kHz, one frame per 3,072
// samples, the Bessel lines of a pilot-modulated carrier, and display points
// beyond the analysed bins at low rates.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "DspTestSupport.h"
#include "RfMaskState.h"
#include "dsp/RfSpectrumMask.h"

namespace velorin {

namespace {

constexpr double kTwoPi = 2.0 * M_PI;

// The display point nearest an offset from the carrier.
int32_t pointAt(double offsetHz)
{
    return 127 + static_cast<int32_t>(std::lround(offsetHz / 1250.0));
}

double decibels(float x)
{
    return 20.0 * std::log10(static_cast<double>(x));
}

// J0 and J1 by their series.
double bessel(int order, double x)
{
    double sum = 0.0;
    double term = std::pow(x / 2.0, order) / std::tgamma(order + 1.0);
    for (int k = 0; k < 30; ++k) {
        sum += term;
        term *= -(x * x / 4.0) / ((k + 1.0) * (k + 1.0 + order));
    }
    return sum;
}

class RfSpectrum : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureFftSpecs();
        memory.allocate(false);
        mask.reset(::new (allocAligned64(sizeof(RfSpectrumMask))) RfSpectrumMask(&memory, &memory));
    }
    void TearDown() override
    {
        mask.reset();
        memory.release();
    }
    struct Destroy {
        void operator()(RfSpectrumMask* m) const
        {
            m->~RfSpectrumMask();
            free(m);
        }
    };
    FftWorkMemory memory;
    std::unique_ptr<RfSpectrumMask, Destroy> mask;
};

}  // namespace

TEST_F(RfSpectrum, TablesAtTheCompositeRate)
{
    mask->rebuildTables(192000.0f, 1.0f / 3.1f, 256, 40.0f, 0.0f);
    // The Gaussian window of width k.
    const double k = 1.0 / 3.1;
    double sum = 0.0;
    for (int i = 0; i < 256; ++i) {
        const double u = (i - 127.5) / (127.5 * k);
        ASSERT_NEAR(RfMask::gaussianWindow(*mask)[i], std::exp(-0.5 * u * u), 1e-6) << i;
        sum += RfMask::gaussianWindow(*mask)[i];
    }
    EXPECT_NEAR(RfMask::windowSum(*mask), sum, 1e-3);
    // Points 1.25 kHz apart over +-158.75 kHz, inside bins 0 .. 127 (3 kHz
    // each, the carrier in bin 64).
    auto offsetOf = [&](int j) {
        return (RfMask::displayBin(*mask)[j] + RfMask::displayFraction(*mask)[j] - 64.0) * 3000.0;
    };
    EXPECT_NEAR(offsetOf(0), -158750.0, 1.0);
    EXPECT_NEAR(offsetOf(254), 158750.0, 1.0);
    EXPECT_NEAR(offsetOf(127), 0.0, 1e-3);
    EXPECT_GE(RfMask::displayBin(*mask)[0], 0);
    EXPECT_LE(RfMask::displayBin(*mask)[254], 127);
    // The two mask ranges, multiples of 8.
    const int32_t ranges[4] = {8, 32, 96, 128};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(RfMask::maskRanges(*mask)[i], ranges[i]) << i;
    EXPECT_LT(RfMask::maskFactors(*mask)[64], 1e-7f);  // at the carrier: no limit
    EXPECT_GT(RfMask::maskFactors(*mask)[20], 1e-7f);  // 132 kHz out
}

TEST_F(RfSpectrum, PilotModulatedCarrierShowsItsBesselLinesOnceEveryHop)
{
    mask->setRate(192000.0f);
    // A 9 % pilot deviates the carrier by 6.75 kHz: beta = 0.3553.
    const int32_t count = 10000;
    std::vector<float> x(count);
    for (int32_t i = 0; i < count; ++i)
        x[i] = static_cast<float>(0.09 * 32767.0 * std::sin(kTwoPi * 19000.0 * i / 192000.0));
    mask->feed(x.data(), count);
    EXPECT_EQ(RfMask::frameCounter(*mask), 3);  // 10,000 / 3,072
    EXPECT_NEAR(RfMask::tableWidth(*mask), 1.0f / 3.1f, 1e-6f);

    const double beta = 0.09 * 75000.0 / 19000.0;
    EXPECT_NEAR(decibels(RfMask::displayValues(*mask)[127]), decibels(static_cast<float>(bessel(0, beta))),
                1.0);
    EXPECT_NEAR(decibels(RfMask::displayValues(*mask)[127]), -0.28, 1.0);
    for (double side : {-19000.0, 19000.0}) {
        float peak = 0.0f;
        for (int32_t j = pointAt(side) - 1; j <= pointAt(side) + 1; ++j)
            peak = std::max(peak, RfMask::displayValues(*mask)[j]);
        EXPECT_NEAR(decibels(peak), -15.15, 1.0) << side;
    }
    // Far from the carrier nothing shows; the maxima hold the values.
    EXPECT_LT(decibels(RfMask::displayValues(*mask)[pointAt(100000.0)]), -60.0);
    EXPECT_GE(RfMask::displayMaxima(*mask)[127], RfMask::displayValues(*mask)[127]);
}

TEST_F(RfSpectrum, PointsBeyondTheAnalysedBinsReadZeroAtLowRates)
{
    // At 100 kHz the outer points lie past bin 128 (and before bin 0).
    mask->setRate(100000.0f);
    std::vector<float> x(3072, 0.0f);
    mask->feed(x.data(), 3072);
    ASSERT_EQ(RfMask::frameCounter(*mask), 1);
    EXPECT_GT(RfMask::displayBin(*mask)[254], 128);
    EXPECT_LT(RfMask::displayBin(*mask)[0], 0);
    EXPECT_EQ(RfMask::displayValues(*mask)[254], 0.0f);
    EXPECT_EQ(RfMask::displayValues(*mask)[0], 0.0f);
    EXPECT_GT(RfMask::displayValues(*mask)[127], 0.5f);  // the unmodulated carrier
}

}  // namespace velorin
