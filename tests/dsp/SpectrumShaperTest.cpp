#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "core/AssertLog.h"
#include "dsp/DspTestSupport.h"
#include "dsp/SpectrumShaper.h"

namespace velorin {

namespace {

using cd = std::complex<double>;

// One shaper call on n = 2^order samples at the given rate.
void shapeBlock(SpectrumShaper& shaper, int32_t order, float* input, float* output, float rate)
{
    BlockInfo info;
    info.fftOrder = order;
    info.sampleRate = rate;
    BlockContext c;
    c.block = input;
    c.channels = 1;
    c.output = output;
    c.info = &info;
    shaper.process(c);
}

// One bin of the DFT of n samples, in double precision.
cd dftBin(const float* x, int n, int k)
{
    cd sum = 0;
    for (int i = 0; i < n; ++i) {
        const double phase = -2.0 * M_PI * static_cast<double>((static_cast<long>(k) * i) % n) / n;
        sum += static_cast<double>(x[i]) * cd(std::cos(phase), std::sin(phase));
    }
    return sum;
}

// Sum of cosines at the given bins with amplitude 1,000 and phase 0.3 * bin.
void tones(float* x, int n, const std::vector<int>& bins)
{
    for (int i = 0; i < n; ++i) {
        double v = 0;
        for (int k : bins)
            v += 1000.0 *
                 std::cos(2.0 * M_PI * static_cast<double>((static_cast<long>(k) * i) % n) / n + 0.3 * k);
        x[i] = static_cast<float>(v);
    }
}

class Shaper : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureFftSpecs();
        memory.fftBuffer = allocFftWorkBuffer();
        shaper.reset(new SpectrumShaper(&settings, memory));
        ASSERT_TRUE(shaper->prepare(chainBlockSpec()));
    }
    void TearDown() override
    {
        shaper.reset();
        memory.release();
    }

    // Shapes tones at the given bins and returns the ratio output/input per bin.
    std::vector<cd> transfer(int order, float fs, const std::vector<int>& bins)
    {
        const int n = 1 << order;
        AlignedFloats in(n + 2), out(n + 2);
        tones(in.get(), n, bins);
        shapeBlock(*shaper, order, in.get(), out.get(), fs);
        std::vector<cd> ratios;
        for (int k : bins) ratios.push_back(dftBin(out.get(), n, k) / dftBin(in.get(), n, k));
        return ratios;
    }

    FmCalibrationSettings settings;
    FftWorkMemory memory;
    std::unique_ptr<SpectrumShaper> shaper;
};

}  // namespace

TEST_F(Shaper, ConstructionAndReset)
{
    EXPECT_EQ(shaper->fftOrder(), 13);
    EXPECT_EQ(shaper->fftSize(), 8192);
    EXPECT_EQ(shaper->halfMask(), 4095);
    EXPECT_EQ(shaper->overlapShift(), 0);
    EXPECT_EQ(shaper->fftWorkBuffer(), memory.fftBuffer);
    EXPECT_EQ(&shaper->settings(), &settings);
    EXPECT_EQ(shaper->testSignal().sweepFrequency, 400.0f);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(shaper.get()) % 64, 0u);
    EXPECT_EQ(shaper->testSignal().toneAttenuation, 0.0f);
    shaper->testSignal().tonePhase = 2.0;
    shaper->testSignal().toneAttenuation = 0.5f;
    shaper->testSignal().programmeShare = 0.4f;
    shaper->testSignal().sweepFrequency = 9.0f;
    shaper->testSignal().sweepFactor = 1.1f;
    shaper->testSignal().testPhase = 0.25f;
    shaper->setBlockOrder(12);
    shaper->setSampleRate(192000.0f);
    shaper->reset();
    EXPECT_EQ(shaper->testSignal().tonePhase, 0.0);
    EXPECT_EQ(shaper->testSignal().toneAttenuation, 0.0f);
    EXPECT_EQ(shaper->fftOrder(), 12);  // the order and rate stay
    EXPECT_EQ(shaper->sampleRate(), 192000.0f);
    EXPECT_EQ(shaper->testSignal().programmeShare, 0.0f);
    EXPECT_EQ(shaper->testSignal().sweepFrequency, 400.0f);
    EXPECT_EQ(shaper->testSignal().sweepFactor, 1.0f);
    EXPECT_EQ(shaper->testSignal().testPhase, 0.25f);

    FmCalibrationSettings defaults;
    EXPECT_EQ(defaults.gains[18], 1.0f);
    EXPECT_EQ(defaults.phases[0], 0.0f);
    EXPECT_EQ(defaults.testFrequency, 30.0f);
    EXPECT_EQ(defaults.calibrationMode, 0);
}

TEST_F(Shaper, DefaultsPassTheSignalButTheNyquistBin)
{
    const int n = 8192;
    AlignedFloats in(n + 2), out(n + 2);
    fillNoise(in.get(), n, 20000.0f, 3);
    shapeBlock(*shaper, 13, in.get(), out.get(), 192000.0f);
    double nyquist = 0;
    for (int i = 0; i < n; ++i) nyquist += (i % 2 ? -1.0 : 1.0) * in[i];
    nyquist /= n;
    for (int i = 0; i < n; ++i) ASSERT_NEAR(out[i], in[i] - (i % 2 ? -nyquist : nyquist), 0.05) << i;
}

TEST_F(Shaper, PhasesRotateEveryBinBelowTheTop)
{
    for (float& p : settings.phases) p = 0.5f;
    const std::vector<int> bins = {1, 40, 700, 2000, 4000, 4095};
    const auto ratios = transfer(13, 192000.0f, bins);
    for (size_t i = 0; i < bins.size(); ++i)
        EXPECT_NEAR(std::abs(ratios[i] - cd(0.0, -1.0)), 0.0, 1e-4) << bins[i];
}

TEST_F(Shaper, GainsInterpolateLinearlyInBinIndex)
{
    // fs 192 kHz, N 8,192: 0.042667 bins per Hz; the 57 kHz point holds from
    // bin 2,432 to the top at 4,096.
    settings.gains[17] = 0.25f;  // 53 kHz
    settings.gains[18] = 0.5f;   // 57 kHz
    const float r = 8192.0f / 192000.0f;
    const int lo = static_cast<int>(r * 53000.0f);  // 2261
    const int hi = static_cast<int>(r * 57000.0f);  // 2432
    ASSERT_EQ(lo, 2261);
    ASSERT_EQ(hi, 2432);
    const std::vector<int> bins = {2100, 2261, 2300, 2431, 2432, 3000, 4095};
    const auto ratios = transfer(13, 192000.0f, bins);
    auto ramp = [&](int k) { return 0.25 + (k - lo) / double(hi - lo) * 0.25; };
    const double want[] = {-1, 0.25, ramp(2300), ramp(2431), 0.5, 0.5, 0.5};
    for (size_t i = 1; i < bins.size(); ++i) EXPECT_NEAR(std::abs(ratios[i] - want[i]), 0.0, 1e-4) << bins[i];
    // 48 kHz (gain 1) to 53 kHz (0.25).
    const int lo48 = static_cast<int>(r * 48000.0f);
    EXPECT_NEAR(std::abs(ratios[0] - (1.0 - 0.75 * (2100 - lo48) / double(lo - lo48))), 0.0, 1e-4);
}

TEST_F(Shaper, BinsAboveTheTopKeepTheirValues)
{
    // At 768 kHz the top (192 kHz) is bin 256 of 512.
    for (float& g : settings.gains) g = 0.5f;
    const auto ratios = transfer(10, 768000.0f, {3, 255, 256, 400, 511});
    EXPECT_NEAR(std::abs(ratios[0] - 0.5), 0.0, 1e-4);
    EXPECT_NEAR(std::abs(ratios[1] - 0.5), 0.0, 1e-4);
    EXPECT_NEAR(std::abs(ratios[2] - 1.0), 0.0, 1e-4);
    EXPECT_NEAR(std::abs(ratios[3] - 1.0), 0.0, 1e-4);
    EXPECT_NEAR(std::abs(ratios[4] - 1.0), 0.0, 1e-4);
    EXPECT_EQ(shaper->fftOrder(), 10);  // changed before the transform
    EXPECT_EQ(shaper->fftSize(), 1024);
    EXPECT_EQ(shaper->sampleRate(), 768000.0f);
}

TEST_F(Shaper, CalibrationModes)
{
    // fs 192 kHz, N 8,192: 23.4375 Hz per bin. Bin 900 lies in the
    // 19..23 kHz segment [810, 981), bin 1195 between 28 and 33 kHz, bin
    // 2048 on 48 kHz and bin 2200 between 48 and 53 kHz.
    const float r = 8192.0f / 192000.0f;
    const int lo19 = static_cast<int>(r * 19000.0f), lo23 = static_cast<int>(r * 23000.0f);
    const double t900 = (900 - lo19) / double(lo23 - lo19);
    const std::vector<int> bins = {900, 1195, 2048, 2200};

    struct Case {
        int mode, submode;
        double want[4];
    };
    const Case cases[] = {
        {4, 0, {1.0 + t900, 2.0, 0.0, 0.0}}, {-1, -2, {1.0 + t900, 2.0, 0.0, 0.0}},
        {5, 0, {1.0 - t900, 0.0, 2.0, 2.0}}, {-1, -3, {1.0 - t900, 0.0, 2.0, 2.0}},
        {-1, 0, {1.0, 1.0, 1.0, 1.0}},       {2, 0, {1.0, 1.0, 1.0, 1.0}},
    };
    for (const Case& c : cases) {
        settings.calibrationMode = c.mode;
        settings.calibrationSubmode = c.submode;
        const auto ratios = transfer(13, 192000.0f, bins);
        for (size_t i = 0; i < bins.size(); ++i)
            EXPECT_NEAR(std::abs(ratios[i] - c.want[i]), 0.0, 1e-4)
                << "mode " << c.mode << "/" << c.submode << " bin " << bins[i];
    }

    // Mode 3: the pilot phase moves by a quarter of pi, the 33..48 kHz
    // phases are cleared.
    for (float& p : settings.phases) p = 0.1f;
    settings.calibrationMode = 3;
    const int pilot = static_cast<int>(r * 19000.0f);  // first bin of the 19 kHz point
    const int at38 = static_cast<int>(r * 38000.0f);
    const auto ratios = transfer(13, 192000.0f, {100, pilot, at38});
    EXPECT_NEAR(std::abs(ratios[0] - std::polar(1.0, -0.1 * M_PI)), 0.0, 1e-4);
    EXPECT_NEAR(std::abs(ratios[1] - std::polar(1.0, -0.35 * M_PI)), 0.0, 1e-4);
    EXPECT_NEAR(std::abs(ratios[2] - 1.0), 0.0, 1e-4);

    float g[SpectrumShaper::kTablePoints], p[SpectrumShaper::kTablePoints];
    settings.calibrationMode = 4;
    settings.gains[0] = 3.0f;
    SpectrumShaper::buildTables(settings, g, p);
    EXPECT_EQ(g[0], 3.0f);
    EXPECT_EQ(g[1], 3.0f);
    EXPECT_EQ(g[12], 2.0f);
    EXPECT_EQ(g[15], 1.0f);  // 38 kHz untouched
    EXPECT_EQ(g[18], 0.0f);
    EXPECT_EQ(g[19], 1.0f);  // 57 kHz untouched
    EXPECT_EQ(g[20], 1.0f);
}

TEST_F(Shaper, UnusableArgumentsAreHandled)
{
    const int n = 1024;
    AlignedFloats in(n + 2), out(n + 2);
    fillNoise(in.get(), n, 1000.0f, 9);
    for (float& g : settings.gains) g = 0.0f;
    // No rate yet: no curve, only the Nyquist bin goes.
    shapeBlock(*shaper, 10, in.get(), out.get(), 0.0f);
    double nyquist = 0;
    for (int i = 0; i < n; ++i) nyquist += (i % 2 ? -1.0 : 1.0) * in[i];
    nyquist /= n;
    for (int i = 0; i < n; ++i) ASSERT_NEAR(out[i], in[i] - (i % 2 ? -nyquist : nyquist), 0.01) << i;

    // No transform of order 17.
    remove(kExceptionsLogName);
    out.fill(5.0f);
    shapeBlock(*shaper, 17, in.get(), out.get(), 48000.0f);
    EXPECT_EQ(out[0], 5.0f);
    EXPECT_EQ(shaper->fftOrder(), 10);
    EXPECT_STREQ(lastMessage, "SpectrumShaper: FFT order outside 1..16");
    remove(kExceptionsLogName);
}

}  // namespace velorin
