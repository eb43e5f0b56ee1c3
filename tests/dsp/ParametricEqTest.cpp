#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <vector>

#include "core/AssertLog.h"
#include "dsp/ParametricEq.h"
#include "dsp/ParametricEqState.h"

namespace velorin {

namespace {

// Grid position of frequency f in double precision (10 Hz at 0, 24 kHz at 256).
double gridOf(double f)
{
    return 32.89125 * std::log(f / 24000.0) + 256.0;
}

// A resonant peaking band evaluated directly in double precision at a
// fractional grid position.
double resonantPeakDb(double gain, double freq, double q, double pos)
{
    const double m = (std::sqrt(4.0 * q * q + 1.0) + 1.0) / (2.0 * q);
    const double width = 32.89125 * (std::log(freq * m / 24000.0) - std::log(freq / m / 24000.0));
    const double h = std::pow(10.0, -std::fabs(gain) / 20.0);
    const double a = std::min(0.5, h);
    const double s = (2.0 / width) * std::sqrt(0.5) * (1.0 - a) / (std::sqrt(0.5) - a);
    const double x = s * std::fabs(pos - gridOf(freq));
    const double p = x >= 1e-6 ? std::pow(10.0, -0.5006232 * x / std::sqrt(5.78404 / (x * x) + 3.0)) : 1.0;
    const double sign = gain >= 0 ? 1.0 : -1.0;
    return gain + sign * 20.0 / std::log(10.0) * std::log(h + (1.0 - h) * p);
}

struct Eq {
    ParametricEq eq;
    Eq() { eq.bandSettings()->enabled = 1; }
    void band(int b, float gain, float freq, float q)
    {
        eq.bandSettings()->gain[b] = gain;
        eq.bandSettings()->frequency[b] = freq;
        eq.bandSettings()->q[b] = q;
    }
    std::vector<float> bins(int n, float fs, int slot = 0)
    {
        std::vector<float> out(n / 2 + 1, -999.0f);
        eq.computeCurve(n, out.data(), slot, false, fs);
        return out;
    }
};

}  // namespace

TEST(ParametricEq, ResetState)
{
    ParametricEq eq;
    PeqState::changeCounter(eq) = 7;
    PeqState::settings(eq) = nullptr;
    eq.reset();
    EXPECT_EQ(eq.bandSettings(), &PeqState::ownSettings(eq));
    EXPECT_EQ(eq.bandSettings()->enabled, 0);
    EXPECT_EQ(eq.changeCounter(), 0);
    EXPECT_EQ(eq.outputMode(), -2);
    EXPECT_EQ(PeqState::cachedEnabled(eq), 1);
    EXPECT_EQ(eq.carriedValue(), 9);
    EXPECT_EQ(eq.pointCount(), 256);
    EXPECT_FLOAT_EQ(eq.bandSettings()->frequency[10], 16.0f);
    EXPECT_FLOAT_EQ(eq.bandSettings()->frequency[11], 16000.0f);
    EXPECT_FLOAT_EQ(eq.bandSettings()->q[11], 0.5f);
    EXPECT_FLOAT_EQ(eq.bandSettings()->extraShelfFactor, 6.0f);
    for (const auto& key : PeqState::slots(eq)) {
        EXPECT_EQ(key.fftSize, -1);
        EXPECT_EQ(key.owner, nullptr);
    }
    // Disabled: the first call caches the settings and produces a flat curve.
    std::vector<float> out(1025, 5.0f);
    EXPECT_TRUE(eq.computeCurve(2048, out.data(), 3, false, 48000.0f));
    for (float v : out) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(eq.changeCounter(), 0);
    EXPECT_EQ(PeqState::cachedEnabled(eq), 0);
}

TEST(ParametricEq, GridPointsAreLogSpacedFrom10HzTo24kHz)
{
    EXPECT_NEAR(ParametricEq::gridPosition(10.0f, 256), 0.0f, 1e-5f);
    EXPECT_NEAR(ParametricEq::gridPosition(24000.0f * std::exp(-1.0f), 256), 256.0f - 32.89125f, 2e-3f);
    EXPECT_FLOAT_EQ(ParametricEq::gridPosition(48000.0f, 256), 254.99f);
    EXPECT_FLOAT_EQ(ParametricEq::gridPosition(1.0f, 256), 0.0f);
}

TEST(ParametricEq, ResonantPeakMatchesDirectDoubleEvaluation)
{
    const struct {
        float gain, freq, q;
    } cases[] = {{6.0f, 1000.0f, 1.0f}, {-9.0f, 3150.0f, 2.5f}, {12.0f, 120.0f, 0.7f}, {2.0f, 8000.0f, 4.0f}};
    for (const auto& c : cases) {
        Eq e;
        e.band(3, c.gain, c.freq, c.q);
        e.bins(4096, 48000.0f);
        for (int k = 0; k < 256; ++k)
            ASSERT_NEAR(e.eq.curve()[k], resonantPeakDb(c.gain, c.freq, c.q, k), 2e-4)
                << "gain " << c.gain << " k " << k;

        // The bin curve averages the grid curve over about one bin spacing
        // either side, so away from the steepest parts it follows the band.
        e.eq.bandSettings()->gain[3] = c.gain * 1.0001f;  // force a new band curve
        std::vector<float> out = e.bins(16384, 48000.0f);
        const float spacing = 48000.0f / 16384.0f;
        for (int i = 40; i < 8192; i += 97) {
            const double pos = std::min(32.89125 * std::log(i * spacing / 10.0), 254.99);
            ASSERT_NEAR(out[i], resonantPeakDb(c.gain * 1.0001f, c.freq, c.q, pos), 0.03)
                << "gain " << c.gain << " bin " << i;
        }
    }
}

TEST(ParametricEq, ResonantCentreOnGridPointEqualsGainAndCutMirrorsBoost)
{
    const float f = static_cast<float>(24000.0 * std::exp((128.0 - 256.0) / 32.89125));
    Eq boost, cut;
    boost.band(0, 7.5f, f, 1.4f);
    cut.band(0, -7.5f, f, 1.4f);
    boost.bins(2048, 44100.0f);
    cut.bins(2048, 44100.0f);
    EXPECT_NEAR(boost.eq.curve()[128], 7.5f, 1e-3f);
    for (int k = 0; k < 256; ++k) ASSERT_NEAR(boost.eq.curve()[k], -cut.eq.curve()[k], 1e-5f);
    EXPECT_NEAR(boost.eq.curve()[0], 0.0f, 0.01f);
}

TEST(ParametricEq, GainThresholdAndLowFrequencyClamp)
{
    Eq small;
    small.band(2, 0.01f, 1000.0f, 1.0f);
    small.bins(2048, 48000.0f);
    for (float v : small.eq.curve()) ASSERT_EQ(v, 0.0f);

    Eq applied;
    applied.band(2, 0.02f, 1000.0f, 1.0f);
    applied.bins(2048, 48000.0f);
    EXPECT_GT(*std::max_element(std::begin(applied.eq.curve()), std::end(applied.eq.curve())), 0.019f);

    Eq below, at;
    below.band(1, 5.0f, 3.0f, 1.0f);
    at.band(1, 5.0f, 10.0f, 1.0f);
    below.bins(2048, 48000.0f);
    at.bins(2048, 48000.0f);
    for (int k = 0; k < 256; ++k) ASSERT_EQ(below.eq.curve()[k], at.eq.curve()[k]);
}

TEST(ParametricEq, ShelvesAreFlatOnTheirOuterSide)
{
    Eq low, high;
    low.band(10, 6.0f, 100.0f, 0.5f);
    high.band(11, -4.0f, 5000.0f, 0.5f);
    low.bins(4096, 48000.0f);
    high.bins(4096, 48000.0f);
    const int lowCentre = static_cast<int>(gridOf(100.0));
    const int highCentre = static_cast<int>(gridOf(5000.0)) + 1;
    for (int k = 0; k <= lowCentre; ++k) ASSERT_EQ(low.eq.curve()[k], 6.0f);
    EXPECT_NEAR(low.eq.curve()[255], 0.0f, 0.05f);
    for (int k = highCentre; k < 256; ++k) ASSERT_EQ(high.eq.curve()[k], -4.0f);
    EXPECT_NEAR(high.eq.curve()[0], 0.0f, 0.05f);

    // Band 12 is a low shelf with q = extra shelf factor / 6.
    Eq second;
    second.band(12, 3.0f, 200.0f, 99.0f);
    second.eq.bandSettings()->extraShelfFactor = 3.0f;
    Eq reference;
    reference.band(10, 3.0f, 200.0f, 0.5f);
    second.bins(4096, 48000.0f);
    reference.bins(4096, 48000.0f);
    for (int k = 0; k < 256; ++k) ASSERT_NEAR(second.eq.curve()[k], reference.eq.curve()[k], 1e-6f);
}

TEST(ParametricEq, RaisedCosineWidthFollowsGain)
{
    Eq e;
    e.eq.bandSettings()->shape = 1;
    const float f = static_cast<float>(24000.0 * std::exp((100.0 - 256.0) / 32.89125));
    e.band(4, 6.0f, f, 1.0f);
    e.bins(4096, 48000.0f);
    const double m = 3.0 / (71.3638 / 1.0);
    EXPECT_NEAR(m, 0.042038, 1e-6);
    EXPECT_NEAR(e.eq.curve()[100], 6.0f, 1e-3f);
    // The skirt reaches zero |G|/m = 142.7 points from the centre.
    EXPECT_GT(e.eq.curve()[200], 0.0f);
    EXPECT_EQ(e.eq.curve()[243], 0.0f);
    EXPECT_EQ(e.eq.curve()[255], 0.0f);
    for (int k = 0; k < 256; ++k) {
        const double d = m * std::fabs(k - gridOf(f));
        const double t = std::max(6.0 - d, 0.0) / 6.0;
        ASSERT_NEAR(e.eq.curve()[k], 0.5 * 6.0 * (1.0 - std::cos(M_PI * std::pow(t, 4))), 2e-4) << k;
    }

    // A raised-cosine band 12 is never applied.
    Eq none;
    none.eq.bandSettings()->shape = 1;
    none.band(12, 10.0f, 100.0f, 1.0f);
    none.bins(4096, 48000.0f);
    for (float v : none.eq.curve()) ASSERT_EQ(v, 0.0f);
}

TEST(ParametricEq, SlopeLimitPerFftSize)
{
    EXPECT_EQ(peqSlopeLimitDb(4096), 2.0f);
    EXPECT_EQ(peqSlopeLimitDb(16384), 1.8125f);
    EXPECT_EQ(peqSlopeLimitDb(2048), 2.25f);

    // A narrow, deep cut at a low frequency is steeper per bin than allowed.
    for (int n : {2048, 4096, 16384}) {
        Eq e;
        e.band(0, -20.0f, 60.0f, 8.0f);
        e.band(1, 15.0f, 30.0f, 8.0f);
        std::vector<float> out = e.bins(n, 48000.0f);
        const float limit = peqSlopeLimitDb(n);
        float steepest = 0.0f;
        for (int i = 1; i < n / 2; ++i) steepest = std::max(steepest, std::fabs(out[i] - out[i - 1]));
        EXPECT_LE(steepest, limit * (1.0f + 1e-6f)) << n;
        EXPECT_NEAR(steepest, limit, 1e-4f) << n;
        EXPECT_EQ(out[n / 2], out[n / 2 - 1]);
    }
}

TEST(ParametricEq, OutputModesOrderMinimumAverageMaximum)
{
    std::vector<float> results[3];
    const int modes[3] = {-1, 0, 1};
    for (int m = 0; m < 3; ++m) {
        Eq e;
        e.band(0, 9.0f, 3000.0f, 6.0f);
        e.eq.setOutputMode(modes[m]);
        results[m] = e.bins(2048, 48000.0f);
    }
    bool differs = false;
    for (size_t i = 0; i < results[0].size(); ++i) {
        ASSERT_LE(results[0][i], results[1][i] + 1e-6f);
        ASSERT_LE(results[1][i], results[2][i] + 1e-6f);
        differs |= results[0][i] < results[2][i] - 0.01f;
    }
    EXPECT_TRUE(differs);
}

TEST(ParametricEq, SlotsRecomputeOnlyAfterChange)
{
    Eq e;
    e.band(5, 4.0f, 2000.0f, 1.0f);
    std::vector<float> a(1025), b(1025);
    EXPECT_TRUE(e.eq.computeCurve(2048, a.data(), 7, false, 48000.0f));
    EXPECT_TRUE(e.eq.computeCurve(2048, b.data(), 9, false, 48000.0f));
    EXPECT_FALSE(e.eq.computeCurve(2048, a.data(), 7, false, 48000.0f));
    EXPECT_FALSE(e.eq.computeCurve(2048, b.data(), 9, false, 48000.0f));
    EXPECT_TRUE(e.eq.computeCurve(2048, b.data(), 9, true, 48000.0f));  // forced

    // One settings change: both slots get a fresh curve, then stay quiet.
    e.eq.bandSettings()->gain[5] = -4.0f;
    EXPECT_TRUE(e.eq.computeCurve(2048, a.data(), 7, false, 48000.0f));
    EXPECT_TRUE(e.eq.computeCurve(2048, b.data(), 9, false, 48000.0f));
    EXPECT_EQ(a, b);
    EXPECT_LT(a[85], -3.0f);
    EXPECT_FALSE(e.eq.computeCurve(2048, a.data(), 7, false, 48000.0f));
    EXPECT_FALSE(e.eq.computeCurve(2048, b.data(), 9, false, 48000.0f));

    // Another size or rate on one slot resamples without a new band curve.
    const int32_t counter = e.eq.changeCounter();
    std::vector<float> big(4097);
    EXPECT_TRUE(e.eq.computeCurve(8192, big.data(), 7, false, 48000.0f));
    EXPECT_TRUE(e.eq.computeCurve(8192, big.data(), 7, false, 44100.0f));
    EXPECT_EQ(e.eq.changeCounter(), counter);
    EXPECT_FALSE(e.eq.computeCurve(8192, big.data(), 7, false, 44100.0f));

    // The 16k variant uses its own slot.
    std::vector<float> pe(8193);
    EXPECT_TRUE(e.eq.computeCurve16k(pe.data(), 48000.0f));
    EXPECT_EQ(e.eq.slotKey(113).fftSize, 16384);
    EXPECT_FALSE(e.eq.computeCurve16k(pe.data(), 48000.0f));
}

// A user that keeps its record itself is cached as a slot is, next to a
// slot user of the same equaliser, and never touches the slots.
TEST(ParametricEq, OwnRecordRecomputesOnlyAfterChangeAndLeavesTheSlots)
{
    Eq e;
    e.band(5, 4.0f, 2000.0f, 1.0f);
    ParametricEq::SlotKey key;
    std::vector<float> own(1025), slot(1025);
    EXPECT_TRUE(e.eq.computeCurve(2048, own.data(), key, false, 48000.0f));
    EXPECT_FALSE(e.eq.computeCurve(2048, own.data(), key, false, 48000.0f));
    EXPECT_TRUE(e.eq.computeCurve(2048, slot.data(), 7, false, 48000.0f));
    EXPECT_EQ(own, slot);
    EXPECT_FALSE(e.eq.computeCurve(2048, own.data(), key, false, 48000.0f));
    EXPECT_TRUE(e.eq.computeCurve(2048, own.data(), key, true, 48000.0f));  // forced
    EXPECT_TRUE(e.eq.computeCurve(2048, own.data(), key, false, 44100.0f));
    EXPECT_EQ(key.fftSize, 2048);
    EXPECT_EQ(key.sampleRate, 44100.0f);

    // A settings change reaches both users once.
    e.eq.bandSettings()->gain[5] = -4.0f;
    EXPECT_TRUE(e.eq.computeCurve(2048, slot.data(), 7, false, 48000.0f));
    EXPECT_TRUE(e.eq.computeCurve(2048, own.data(), key, false, 48000.0f));
    EXPECT_EQ(own, slot);
    EXPECT_LT(own[85], -3.0f);
    EXPECT_FALSE(e.eq.computeCurve(2048, own.data(), key, false, 48000.0f));
    for (int32_t s = 0; s < kPeqSlots; ++s) EXPECT_EQ(e.eq.slotKey(s).fftSize, s == 7 ? 2048 : -1) << s;
    EXPECT_EQ(e.eq.slotKey(7).sampleRate, 48000.0f);
}

TEST(ParametricEq, DisablingKeepsCurveAndCounter)
{
    Eq e;
    e.band(5, 4.0f, 2000.0f, 1.0f);
    std::vector<float> a = e.bins(2048, 48000.0f);
    const int32_t counter = e.eq.changeCounter();
    float curve[256];
    std::copy(std::begin(e.eq.curve()), std::end(e.eq.curve()), curve);

    e.eq.bandSettings()->enabled = 0;
    e.eq.bandSettings()->gain[5] = 12.0f;
    std::vector<float> b(1025);
    EXPECT_TRUE(e.eq.computeCurve(2048, b.data(), 0, false, 48000.0f));  // the enable change
    EXPECT_EQ(a, b);
    EXPECT_EQ(e.eq.changeCounter(), counter);
    EXPECT_TRUE(std::equal(std::begin(curve), std::end(curve), e.eq.curve()));
    EXPECT_FALSE(e.eq.computeCurve(2048, b.data(), 0, false, 48000.0f));
}

TEST(ParametricEq, LowerLimitAndFloor)
{
    Eq e;
    e.band(5, -12.0f, 2000.0f, 1.0f);
    std::vector<float> out(1025);
    e.eq.computeCurve(2048, out.data(), 1, false, 48000.0f);
    e.eq.computeCurveFloored(2048, out.data(), true, 179, false, 48000.0f);
    const int32_t counter = e.eq.changeCounter();

    EXPECT_FALSE(e.eq.setLowerLimitDb(0.0f));
    EXPECT_FALSE(e.eq.setLowerLimitDb(NAN));
    EXPECT_EQ(e.eq.changeCounter(), counter);
    EXPECT_FALSE(e.eq.computeCurve(2048, out.data(), 1, false, 48000.0f));

    EXPECT_TRUE(e.eq.setLowerLimitDb(-3.0f));
    EXPECT_GT(e.eq.changeCounter(), counter);
    EXPECT_TRUE(e.eq.computeCurve(2048, out.data(), 1, false, 48000.0f));
    EXPECT_LT(*std::min_element(out.begin(), out.end()), -11.0f);

    std::vector<float> floored(1025);
    EXPECT_TRUE(e.eq.computeCurveFloored(2048, floored.data(), true, 179, false, 48000.0f));
    EXPECT_EQ(*std::min_element(floored.begin(), floored.end()), -3.0f);
    // Without the floor flag the slope limit applies as usual.
    std::vector<float> plain(1025);
    EXPECT_TRUE(e.eq.computeCurveFloored(2048, plain.data(), false, 180, false, 48000.0f));
    EXPECT_EQ(plain, out);
}

TEST(ParametricEq, CopyFromTakesCurveAndSettingsNotSlots)
{
    Eq e;
    e.band(5, 4.0f, 2000.0f, 1.0f);
    e.eq.setOutputMode(1);
    PeqState::carriedFlag(e.eq) = 1;
    e.bins(2048, 48000.0f);
    ParametricEq copy;
    copy.copyFrom(e.eq);
    EXPECT_EQ(copy.bandSettings(), e.eq.bandSettings());
    EXPECT_EQ(copy.changeCounter(), e.eq.changeCounter());
    EXPECT_EQ(copy.outputMode(), 1);
    EXPECT_EQ(copy.carriedFlag(), 1);
    EXPECT_TRUE(std::equal(std::begin(copy.curve()), std::end(copy.curve()), e.eq.curve()));
    EXPECT_EQ(copy.slotKey(0).owner, nullptr);

    // A plain copy keeps its own settings when the source used its own.
    ParametricEq duplicate = e.eq;
    EXPECT_EQ(duplicate.bandSettings(), &PeqState::ownSettings(duplicate));
    EXPECT_EQ(duplicate.bandSettings()->gain[5], 4.0f);
}

TEST(ParametricEq, SlotOutOfRangeIsAssertedAndIgnored)
{
    remove(kExceptionsLogName);
    Eq e;
    std::vector<float> out(1025, 1.5f);
    EXPECT_FALSE(e.eq.computeCurve(2048, out.data(), 205, true, 48000.0f));
    EXPECT_FALSE(e.eq.computeCurve(2048, out.data(), -1, true, 48000.0f));
    for (float v : out) ASSERT_EQ(v, 1.5f);
    EXPECT_STREQ(lastMessage, "ParametricEq: curve slot out of range");
    remove(kExceptionsLogName);
}

// A curve of +0 over its points skips the sampling: its bin curve must have
// the sampled form's bits for every size, rate, output mode and floor, and a
// curve with any bit set in its points (a -0, the top point in use, a middle
// point) must still be sampled.
TEST(ParametricEq, SilentCurveGivesTheSampledBits)
{
    struct Case {
        int32_t fftSize;
        float rate;
        int32_t mode;
        bool floored;
        bool floor;
        int32_t points;
    };
    const Case cases[] = {
        {4096, 44100.0f, -2, false, false, 256}, {4096, 48000.0f, -2, true, true, 256},
        {4096, 48000.0f, -2, true, false, 256},  {16384, 44100.0f, -1, false, false, 256},
        {2048, 192000.0f, 1, false, false, 256}, {65536, 44100.0f, -2, false, false, 256},
        {1, 48000.0f, -2, false, false, 256},    {4096, 48000.0f, -2, false, false, 40},
        {512, 4.0f, -2, false, false, 256},  // spacing below the shortcut's range
    };
    for (int variant = 0; variant < 4; ++variant) {
        for (const Case& c : cases) {
            ParametricEq eq;
            eq.bandSettings()->enabled = 0;
            eq.setPointCount(c.points);
            eq.setOutputMode(c.mode);
            ASSERT_TRUE(eq.setLowerLimitDb(-2.5f));
            auto& curve = PeqState::curve(eq);
            std::fill(std::begin(curve), std::end(curve), 0.0f);
            // Points past the count are not read: they may hold anything.
            for (int k = c.points; k < kPeqPoints; ++k) curve[k] = 7.0f;
            if (variant == 1) curve[3] = -0.0f;
            if (variant == 2) curve[c.points - 1] = 1.0e-3f;
            if (variant == 3) curve[c.points / 2] = 1.0e-3f;
            const int32_t values = std::max(c.fftSize, 2) / 2 + 1;
            const auto binCurve = [&](bool shortcut) {
                std::vector<float> out(values, -99.0f);
                useSilentCurveShortcut(shortcut);
                if (c.floored)
                    eq.computeCurveFloored(c.fftSize, out.data(), c.floor, 0, true, c.rate);
                else
                    eq.computeCurve(c.fftSize, out.data(), 0, true, c.rate);
                useSilentCurveShortcut(true);
                return out;
            };
            const std::vector<float> fast = binCurve(true);
            const std::vector<float> sampled = binCurve(false);
            for (int32_t i = 0; i < values; ++i)
                ASSERT_EQ(std::bit_cast<uint32_t>(fast[i]), std::bit_cast<uint32_t>(sampled[i]))
                    << "variant " << variant << " size " << c.fftSize << " rate " << c.rate << " bin " << i;
            // The set points reach the bins, so a shortcut taken for them
            // would show.
            const bool reaches = (variant == 3 && c.fftSize > 1 && c.rate > 1000.0f) ||
                                 (variant == 2 && c.rate >= 48000.0f && c.fftSize > 1 && !c.floor);
            if (reaches) {
                EXPECT_TRUE(std::any_of(sampled.begin(), sampled.end(), [](float v) { return v != 0.0f; }))
                    << "variant " << variant << " size " << c.fftSize << " rate " << c.rate;
            }
        }
    }
}

}  // namespace velorin
