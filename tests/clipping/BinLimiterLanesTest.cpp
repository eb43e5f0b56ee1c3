// The four-lane loops of the bin limiters and the sloped band mask against
// their one-bin forms, bit for bit, over counts that end in every kind of
// tail, with zero, infinite and not-a-number bins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "clipping/ClipperCore.h"
#include "dsp/BinLimiters.h"
#include "support/TestSupport.h"

namespace velorin {

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

void expectSameBits(const std::vector<float>& got, const std::vector<float>& want, const std::string& what)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(std::memcmp(&got[i], &want[i], sizeof(float)), 0)
            << what << " float " << i << ": " << got[i] << " vs " << want[i];
}

// The row bin by bin with binlimit::limitBinEstimated.
template <BinLimitRow Row>
void limitBinsOneByOne(int32_t n, float* x, const float* source, float factor)
{
    for (int32_t k = 0; k < binlimit::binCount<Row>(n); ++k)
        binlimit::limitBinEstimated<Row>(x + 2 * k, source + 2 * k, factor);
}

template <BinLimitRow Row>
void expectRowMatchesOneByOne(const char* name)
{
    // Bin counts with every remainder after the four-bin steps, and none.
    for (const int32_t n : {0, 3, 8, 10, 12, 14, 16, 18, 20, 22}) {
        const size_t floats = static_cast<size_t>(n) + 8;
        std::vector<float> x = randomValues(floats, -4.0f, 4.0f, 10 + n);
        std::vector<float> source = randomValues(floats, 0.0f, 3.0f, 20 + n);
        if (Row.source == BinLimitRow::Source::Ceiling)
            for (size_t k = 0; 2 * k + 1 < floats; ++k) source[2 * k + 1] = source[2 * k];
        // A zero, an infinite and a not-a-number bin, in different lanes.
        if (n >= 10) {
            x[2] = x[3] = 0.0f;
            x[8] = kInf;
            x[n - 1] = kNaN;
        }
        std::vector<float> want = x;
        limitBinsOneByOne<Row>(n, want.data(), source.data(), 0.8f);
        limitBins<Row>(n, x.data(), source.data(), 0.8f);
        expectSameBits(x, want, std::string(name) + " n " + std::to_string(n));
    }
}

// The ScaleOut form: the plain form, then every treated float times the
// scale, bit for bit (zero, infinite and not-a-number bins included; the
// exact row's skipped silent bins too).
template <BinLimitRow Row>
void expectScaleOutIsLimitThenScale(const char* name)
{
    const float scale = 1.0f / 256.0f;
    for (const int32_t n : {8, 10, 12, 14, 16, 18, 20, 22, 256}) {
        const size_t floats = static_cast<size_t>(n) + 8;
        std::vector<float> x = randomValues(floats, -4.0f, 4.0f, 40 + n);
        std::vector<float> ceiling = randomValues(floats, 0.0f, 3.0f, 50 + n);
        for (size_t k = 0; 2 * k + 1 < floats; ++k) ceiling[2 * k + 1] = ceiling[2 * k];
        x[2] = x[3] = 0.0f;
        x[6] = -0.0f;
        x[8] = kInf;
        x[n - 1] = kNaN;
        std::vector<float> want = x;
        limitBins<Row>(n, want.data(), ceiling.data(), 0.8f);
        for (int32_t i = 0; i < 2 * binlimit::binCount<Row>(n); ++i) want[i] *= scale;
        limitBins<Row, true>(n, x.data(), ceiling.data(), 0.8f, scale);
        expectSameBits(x, want, std::string(name) + " n " + std::to_string(n));
    }
}

// bandMaskSloped's weight of bin i of m, one bin at a time.
float slopedWeight(int32_t i, int32_t m, float depth)
{
    const float w = 1.0f / static_cast<float>(m + 1);
    float s = 0.0f;
    for (int32_t j = 0; j < i; ++j) s += w;
    const float wi = w * static_cast<float>(i);
    const double c = std::sqrt(static_cast<double>(std::min(2.1f * wi, 1.0f)));
    const double e = std::sqrt(static_cast<double>(std::min(3.2307692f * wi, 1.0f)));
    const double q = std::sqrt(static_cast<double>(s));
    const float a = static_cast<float>((3.0 * q + s) * 0.25);
    const double b = 0.75 * e + 0.25;
    const float product = static_cast<float>(a * b);
    float weight = static_cast<float>((c + 1.0) * 0.5 * product);
    const float t = std::fabs(3.1f * s - 1.0f);
    if (t <= 1.0f) weight *= 1.0f - (1.0f - t) * depth;
    return weight;
}

}  // namespace

TEST(BinLimiterLanes, WideRowsEqualTheirOneBinForm)
{
    expectRowMatchesOneByOne<binlimit::kCeilingScaledWide>("ceilingScaledWide");
    expectRowMatchesOneByOne<binlimit::kCeilingUnscaledWide>("ceilingUnscaledWide");
    expectRowMatchesOneByOne<binlimit::kReferenceWide>("referenceWide");
}

TEST(BinLimiterLanes, ScaleOutIsTheLimitThenTheInverseScale)
{
    expectScaleOutIsLimitThenScale<binlimit::kCeilingScaled>("ceilingScaled");
    expectScaleOutIsLimitThenScale<binlimit::kCeilingScaledWide>("ceilingScaledWide");
    expectScaleOutIsLimitThenScale<binlimit::kCeilingUnscaledWide>("ceilingUnscaledWide");
}

TEST(BinLimiterLanes, SlopedMaskEqualsItsOneBinForm)
{
    ensureFftSpecs();
    ClipperCore core;
    core.initState();
    core.setSampleRate(44100.0f);
    core.setOrder(10);
    const float binHz = 44100.0f / 1024.0f;
    // Slopes of 1 .. 9 bins (every remainder after the four-bin blocks) and
    // one of 24 with the deepest dip.
    for (const int32_t m : {1, 2, 3, 4, 5, 6, 7, 8, 9, 24}) {
        const float fLow = 8.5f * binHz;
        const float fHigh = (8.5f + static_cast<float>(m)) * binHz;
        const int32_t h = core.frequencyToBin(fLow);
        ASSERT_EQ(core.frequencyToBin(fHigh) - h, m);
        const float r = fHigh / fLow;
        const float depth = r <= 2.5f ? std::max(0.0f, (r - 1.0f) * 0.1f) : 0.15f;
        std::vector<float> x = randomValues(1024 + 8, -2.0f, 2.0f, 30 + m);
        std::vector<float> want = x;
        for (int32_t k = 0; k < h; ++k) want[2 * k] = want[2 * k + 1] = 0.0f;
        for (int32_t i = 0; i < m; ++i) {
            const float weight = slopedWeight(i, m, depth);
            want[2 * (h + i)] *= weight;
            want[2 * (h + i) + 1] *= weight;
        }
        want[1024] = want[1025] = 0.0f;
        core.bandMaskSloped(x.data(), fLow, fHigh);
        expectSameBits(x, want, "slope of " + std::to_string(m) + " bins");
    }
}

}  // namespace velorin
