// The RF mask measurement of the composite clipper against the test's own
// reference: an FM transmitter synthesised in double precision (exact
// phase, exact sine) and measured with a Gaussian-windowed naive DFT
// against the SM.1268 mask written out here, with the same spreading rule.
// Also the mask tables at 192 kHz, silence, the grid shift of the passes
// and the halves of a block measured apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "DspTestSupport.h"
#include "RfMaskState.h"
#include "core/FftSpecs.h"
#include "dsp/RfSpectrumMask.h"

namespace velorin {

namespace {

constexpr double kTwoPi = 2.0 * M_PI;
constexpr double kRate = 192000.0;  // F: four times a 48 kHz block rate

// SM.1268 mask, dB below the carrier; negative: no limit.
double maskDb(double f, double sides)
{
    const double k = f / 1000.0;
    if (f <= 107500.0 || f > 170000.0) return -100.0;
    if (f <= 124000.0) return 15.0 + (k - 107.5) * 15.0 / 16.5;
    if (f <= 152500.0)
        return 30.0 + (k - 124.0) * 10.0 / 28.5 + (f >= 141500.0 ? (k - 141.5) * 0.45 / 11.0 : 0.0);
    return sides + 0.45 < 15.0 ? -100.0 : sides + 0.45;
}

struct Reference {
    double sides = 40.0;
    double offset = 0.0;
    bool improved = false;
};

// The excess per block sample of the RF samples [s, e) of a composite m
// (the modulating value per RF sample), windows from `first` every `hop`.
std::vector<double> referenceExcess(const std::vector<double>& m, int32_t s, int32_t e, int32_t first,
                                    int32_t hop, double spread, const Reference& ref, size_t blockSamples)
{
    std::vector<double> rf(m.size(), 0.0);
    double phase = 0.0;  // in 1/4096 of a cycle
    for (int32_t i = s; i < e; ++i) {
        rf[i] = std::sin(kTwoPi * phase / 4096.0);
        phase += 1024.0 - m[i] * 18750.0 / kRate;
    }
    const double width = kRate / (192000.0 * (ref.improved ? 3.1 : 4.6));
    std::vector<double> window(256);
    double sum = 0.0;
    for (int i = 0; i < 256; ++i) {
        const double u = (i - 127.5) / (127.5 * width);
        window[i] = std::exp(-0.5 * u * u);
        sum += window[i];
    }
    std::vector<double> gain(128);
    std::vector<bool> active(128);
    for (int k = 0; k < 128; ++k) {
        const double l = maskDb(std::fabs(k * kRate / 64.0 - kRate), ref.sides);
        const double allowed = 0.5 * sum * std::pow(10.0, (ref.offset - l) / 20.0);
        gain[k] = 1.0 / (allowed * allowed);
        active[k] = l > -100.0;
    }
    // The measured bins: the active runs widened to multiples of 8.
    std::vector<bool> inRange(128, false);
    for (int k = 0; k < 128; ++k) {
        if (!active[k]) continue;
        const int low = k & ~7;
        int high = k;
        while (high < 128 && active[high]) ++high;
        high = std::min((high + 7) & ~7, 128);
        for (int j = low; j < high; ++j) inRange[j] = true;
        k = high - 1;
    }
    std::vector<double> excess(blockSamples + 32, 0.04);
    const double x = (1.0 + spread) / 2.0;
    std::vector<double> power(130);
    std::vector<double> cosine(256);
    std::vector<double> sine(256);
    for (int i = 0; i < 256; ++i) {
        cosine[i] = std::cos(kTwoPi * i / 256.0);
        sine[i] = std::sin(kTwoPi * i / 256.0);
    }
    std::vector<double> v(256);
    for (int32_t r = first; r <= e - 256; r += hop) {
        for (int i = 0; i < 256; ++i) v[i] = rf[r + i] * window[i];
        for (int k = 0; k < 128; ++k) {
            if (!inRange[k] && !(k > 0 && inRange[k - 1]) && !(k < 127 && inRange[k + 1])) continue;
            double re = 0.0;
            double im = 0.0;
            for (int i = 0; i < 256; ++i) {
                const int t = (k * i) & 255;
                re += v[i] * cosine[t];
                im -= v[i] * sine[t];
            }
            power[k + 1] = re * re + im * im;
        }
        double ratio = 0.0;
        for (int k = 0; k < 128; ++k) {
            if (!inRange[k]) continue;
            double p = power[k + 1];
            if (ref.improved) {
                const double below = k > 0 && inRange[k - 1] ? power[k] : p;
                const double above = k < 127 && inRange[k + 1] ? power[k + 2] : p;
                p = (p + 0.707 * (below + above)) * 0.659978867;
            }
            ratio = std::max(ratio, p * gain[k]);
        }
        if (ratio <= 1.0) continue;
        // The triangle around the window's centre, r / 16 + 8.
        for (int d = 0; d < 16; ++d) {
            const int j = d >= 7 && d <= 9 ? 0 : std::abs(d - 8) - 1;
            const double w = std::min(x - 2.0 * j / 15.0, 1.0);
            if (w > 0.3) excess[r / 16 + d] = std::max(excess[r / 16 + d], w * std::sqrt(ratio));
        }
    }
    return excess;
}

// The legacy measurement: 128-point windows with c = 123076.92 / fs / 63.5,
// bins of fs / 8, the excess over the eight block samples from the start.
std::vector<double> referenceLegacy(const std::vector<double>& m, int32_t s, int32_t e, int32_t firstFrame,
                                    int32_t last, int32_t hop, double offset, size_t blockSamples)
{
    constexpr double fs = 48000.0;
    std::vector<double> rf(m.size() + 256, 0.0);
    double phase = 0.0;
    for (int32_t i = s; i < e + 128 && i < static_cast<int32_t>(m.size()); ++i) {
        rf[i] = std::sin(kTwoPi * phase / 4096.0);
        phase += 1024.0 - m[i] * 4687.5 / fs;
    }
    const double c = 123076.92 / fs / 63.5;
    std::vector<double> window(128);
    double sum = 0.0;
    for (int k = 0; k < 128; ++k) {
        window[k] = std::exp(-0.5 * ((k - 63.5) * c) * ((k - 63.5) * c));
        sum += window[k];
    }
    std::vector<double> gain(64, 0.0);
    std::vector<bool> on(64, false);
    for (int k = 0; k < 64; ++k) {
        const double l = maskDb(std::fabs(k - 32.0) * fs / 8.0, 40.0);
        on[k] = l > -100.0;
        const double allowed = 0.5 * sum * std::pow(10.0, (offset - l) / 20.0);
        gain[k] = 1.0 / (allowed * allowed);
    }
    std::vector<double> excess(blockSamples + 32, 0.04);
    for (int32_t r = firstFrame; r <= last; r += hop) {
        double ratio = 0.0;
        for (int k = 0; k < 64; ++k) {
            if (!on[k]) continue;
            std::complex<double> z = 0.0;
            for (int i = 0; i < 128; ++i)
                z += rf[r + i] * window[i] * std::polar(1.0, -kTwoPi * k * i / 128.0);
            ratio = std::max(ratio, std::norm(z) * gain[k]);
        }
        if (ratio > 1.0) {
            for (int d = 0; d < 8; ++d) excess[r / 16 + d] = std::max(excess[r / 16 + d], std::sqrt(ratio));
        }
    }
    return excess;
}

// A loud composite at the RF rate: a 9 % pilot and hard-clipped sum and
// difference tones (wide-band products) whose level swells and falls over
// the block.
std::vector<double> loudComposite(int32_t length)
{
    std::vector<double> m(length);
    const double rf = 16.0 * 48000.0;
    for (int32_t i = 0; i < length; ++i) {
        const double t = i / rf;
        const double swell = 0.4 + 0.6 * std::fabs(std::sin(kTwoPi * i / length * 1.5));
        const double audio = swell * 3.0 *
                             (0.5 * std::sin(kTwoPi * 9100.0 * t) +
                              0.5 * std::sin(kTwoPi * 15300.0 * t) * std::sin(kTwoPi * 38000.0 * t));
        m[i] = 4096.0 * (0.09 * std::sin(kTwoPi * 19000.0 * t) + std::clamp(audio, -0.91, 0.91));
    }
    return m;
}

double db(double v)
{
    return 20.0 * std::log10(std::max(v, 1.0));
}

class RfMaskMeasure : public ::testing::Test {
protected:
    static constexpr int32_t kOrder = 10;
    static constexpr int32_t kN = 1 << kOrder;
    static constexpr int32_t kRf = 16 * kN;

    void SetUp() override
    {
        ensureFftSpecs();
        first.allocate(false);
        second.allocate(false);
        mask.reset(::new (allocAligned64(sizeof(RfSpectrumMask))) RfSpectrumMask(&first, &second));
        mask->setOrder(kOrder);
        mask->setSampleRate(static_cast<float>(kRate));
        RfMask::improvedGaussian(*mask) = 0;
        ones.assign(kRf + 256, 1.0f);
        excess.assign(RfSpectrumMask::kExcessFloats, -1.0f);
        secondExcess.assign(RfSpectrumMask::kExcessFloats, -1.0f);
    }
    void TearDown() override
    {
        mask.reset();
        first.release();
        second.release();
    }
    struct Destroy {
        void operator()(RfSpectrumMask* m) const
        {
            m->~RfSpectrumMask();
            free(m);
        }
    };
    // Largest dB difference of the two excess arrays (values below 1 as 1)
    // over block samples [from, to), and how many samples exceed.
    static double worstDb(const std::vector<float>& got, const std::vector<double>& want, int32_t from,
                          int32_t to, int32_t* over)
    {
        double worst = 0.0;
        *over = 0;
        for (int32_t j = from; j < to; ++j) {
            if (got[j] > 1.0f || want[j] > 1.0) ++*over;
            worst = std::max(worst, std::fabs(db(got[j]) - db(want[j])));
        }
        return worst;
    }

    FftWorkMemory first;
    FftWorkMemory second;
    std::unique_ptr<RfSpectrumMask, Destroy> mask;
    std::vector<float> ones;
    std::vector<float> excess;
    std::vector<float> secondExcess;
};

}  // namespace

TEST_F(RfMaskMeasure, TablesAt192kHz)
{
    const std::vector<float> silent(kRf + 256, 0.0f);
    mask->compute(MaskPart::WholeBlock, silent.data(), ones.data(), excess.data(), 0, 1.0f, 1.0f, true, 0);
    const int32_t ranges[4] = {8, 32, 96, 128};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(RfMask::measureRanges(*mask)[i], ranges[i]) << i;
    EXPECT_EQ(RfMask::tablesValid(*mask), RfSpectrumMask::kTablesCurrent);
    // 15 dB at 107.5 kHz, 30 at 124, 40.45 from 152.5 to 170 kHz: bin 64 -+ 36
    // is 108 kHz out, bin 64 - 52 is 156 kHz.
    const double half = 0.5 * RfMask::measureWindowSum(*mask);
    auto levelOf = [&](int k) {
        return -20.0 * std::log10(1.0 / std::sqrt(RfMask::maskGain(*mask)[k]) / half);
    };
    EXPECT_NEAR(levelOf(28), 15.0 + 0.5 * 15.0 / 16.5, 1e-3);
    EXPECT_NEAR(levelOf(12), 40.45, 1e-3);
    EXPECT_LE(RfMask::maskGain(*mask)[64], 1e-7f);  // the carrier: no limit
    EXPECT_LE(RfMask::maskGain(*mask)[29], 1e-7f);  // 105 kHz
    EXPECT_LE(RfMask::maskGain(*mask)[7], 1e-7f);   // 171 kHz
    // Silence never exceeds: the baseline over the whole block and its margin.
    for (int32_t j = 0; j < kN + 16; ++j) ASSERT_EQ(excess[j], RfSpectrumMask::kExcessBaseline) << j;

    // Sides level below 14.55 dB drops 152.5 .. 170 kHz from the mask.
    RfMask::sidesLevelDb(*mask) = 14.5f;
    mask->compute(MaskPart::WholeBlock, silent.data(), ones.data(), excess.data(), 0, 1.0f, 1.0f, true, 0);
    for (int k : {8, 13, 115, 120}) EXPECT_LE(RfMask::maskGain(*mask)[k], 1e-7f) << k;
    EXPECT_GT(RfMask::maskGain(*mask)[14], 1e-7f);  // 150 kHz stays
}

// How far one window's excess reaches: an amplitude factor a is written as
// weight x a over c0 .. c0 + 15, weights above 0.3 only.
TEST_F(RfMaskMeasure, SpreadWeightsOfOneWindow)
{
    struct Case {
        float spread;
        float want[16];
    };
    const Case cases[] = {
        // spread 1: 1 at c0 + 7 .. c0 + 9, then 0.867, 0.733, 0.6, 0.467, 0.333, 0.2, 0.067.
        {1.0f,
         {0.067f, 0.2f, 0.333f, 0.467f, 0.6f, 0.733f, 0.867f, 1.0f, 1.0f, 1.0f, 0.867f, 0.733f, 0.6f, 0.467f,
          0.333f, 0.2f}},
        // spread 0: x = 0.5.
        {0.0f,
         {-0.433f, -0.3f, -0.167f, -0.033f, 0.1f, 0.233f, 0.367f, 0.5f, 0.5f, 0.5f, 0.367f, 0.233f, 0.1f,
          -0.033f, -0.167f, -0.3f}},
        // wide: capped at 1.
        {3.0f,
         {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        float weight[16];
        RfSpectrumMask::spreadWeights(c.spread, weight);
        for (int d = 0; d < 16; ++d) EXPECT_NEAR(weight[d], c.want[d], 1e-3f) << c.spread << " " << d;
    }
}

TEST_F(RfMaskMeasure, LoudCompositeAgreesWithTheDoublePrecisionReference)
{
    const std::vector<double> m = loudComposite(kRf + 256);
    std::vector<float> p(m.begin(), m.end());
    struct Case {
        bool improved;
        bool dense;
        int32_t level;
        int32_t pass;
        float spread;
    };
    const Case cases[] = {
        {false, true, 0, 0, 1.0f},  {true, true, 3, 0, 0.4f},   {false, false, 0, 0, 1.0f},
        {false, false, 0, 1, 1.0f}, {false, false, 4, 2, 1.0f}, {true, false, 0, 4, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "improved " << c.improved << " dense " << c.dense << " level "
                                          << c.level << " pass " << c.pass);
        RfMask::improvedGaussian(*mask) = c.improved ? 1 : 0;
        mask->compute(MaskPart::WholeBlock, p.data(), ones.data(), excess.data(), c.pass, 1.0f, c.spread,
                      c.dense, c.level);
        const int32_t hop = c.dense ? (c.level <= 2 ? 8 : 16) : (c.level <= 2 ? 24 : 32);
        const int32_t shift = c.dense ? 0 : 8 * (c.pass % 3);
        Reference ref;
        ref.improved = c.improved;
        const std::vector<double> want = referenceExcess(m, 0, kRf, shift, hop, c.spread, ref, kN);
        int32_t over = 0;
        const double worst = worstDb(excess, want, 0, kN, &over);
        EXPECT_LE(worst, 0.5);
        EXPECT_GT(over, kN / 16);  // the signal does exceed the mask
    }
}

TEST_F(RfMaskMeasure, GainsScaleTheCompositeAndTheOffsetRaisesTheMask)
{
    // The composite at half level with a gain of 2 is the full composite.
    const std::vector<double> m = loudComposite(kRf + 256);
    std::vector<float> full(m.begin(), m.end());
    std::vector<float> halfLevel(full.size());
    for (size_t i = 0; i < full.size(); ++i) halfLevel[i] = 0.5f * full[i];
    const std::vector<float> twos(full.size(), 2.0f);
    mask->compute(MaskPart::WholeBlock, full.data(), ones.data(), excess.data(), 0, 1.0f, 1.0f, true, 0);
    mask->compute(MaskPart::WholeBlock, halfLevel.data(), twos.data(), secondExcess.data(), 0, 1.0f, 1.0f,
                  true, 0);
    for (int32_t j = 0; j < kN; ++j) ASSERT_EQ(excess[j], secondExcess[j]) << j;

    // 6 dB more room: the excess falls to half where it stays above 1.
    RfMask::maskOffsetDb(*mask) = 6.0f;
    mask->compute(MaskPart::WholeBlock, full.data(), ones.data(), secondExcess.data(), 0, 1.0f, 1.0f, true,
                  0);
    int32_t compared = 0;
    for (int32_t j = 0; j < kN; ++j) {
        if (secondExcess[j] > 1.0f) {
            EXPECT_NEAR(secondExcess[j], excess[j] * std::pow(10.0f, -6.0f / 20.0f), 1e-3f * excess[j]) << j;
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
    // A NaN composite value counts as 0.
    full[100] = std::nanf("");
    full[101] = INFINITY;
    mask->compute(MaskPart::WholeBlock, full.data(), ones.data(), secondExcess.data(), 0, 1.0f, 1.0f, true,
                  0);
    for (int32_t j = 0; j < kN; ++j) ASSERT_TRUE(std::isfinite(secondExcess[j])) << j;
}

TEST_F(RfMaskMeasure, HalvesMeasureTheirOwnPeriodAndAFractionOnlyTheMiddle)
{
    const std::vector<double> m = loudComposite(kRf + 256);
    std::vector<float> p(m.begin(), m.end());
    // First half: [256, 8N) then 256 samples whose composite wraps to the
    // half's start; second half: 256 samples wrapped from its end, then
    // [8N, 16N - 256).
    const int32_t h = kRf / 2;
    std::vector<double> wrapFirst(m.begin(), m.end());
    for (int32_t j = 0; j < 256; ++j) wrapFirst[h + j] = m[j];
    std::vector<double> wrapSecond(m.begin(), m.end());
    for (int32_t j = 0; j < 256; ++j) wrapSecond[h - 256 + j] = m[kRf - 256 + j];
    mask->compute(MaskPart::FirstHalf, p.data(), ones.data(), excess.data(), 0, 1.0f, 1.0f, true, 0);
    mask->compute(MaskPart::SecondHalf, p.data(), ones.data(), secondExcess.data(), 0, 1.0f, 1.0f, true, 0);
    Reference ref;
    int32_t over = 0;
    const std::vector<double> a = referenceExcess(wrapFirst, 256, h + 256, 256, 8, 1.0, ref, kN);
    EXPECT_LE(worstDb(excess, a, 0, kN / 2 + 16, &over), 0.5);
    EXPECT_GT(over, 0);
    const std::vector<double> b = referenceExcess(wrapSecond, h - 256, kRf - 256, h - 256, 8, 1.0, ref, kN);
    EXPECT_LE(worstDb(secondExcess, b, kN / 2 - 32, kN, &over), 0.5);
    EXPECT_GT(over, 0);

    // A fraction of 0.5 measures the middle half only (multiples of 512).
    std::fill(excess.begin(), excess.end(), -1.0f);
    mask->compute(MaskPart::WholeBlock, p.data(), ones.data(), excess.data(), 0, 0.5f, 1.0f, true, 0);
    const int32_t s = kRf / 4;
    const std::vector<double> c = referenceExcess(m, s, kRf - s, s, 8, 1.0, ref, kN);
    EXPECT_LE(worstDb(excess, c, s / 16, (kRf - s) / 16, &over), 0.5);
    EXPECT_EQ(excess[s / 16 - 17], -1.0f);  // outside the measured range and its margin
    EXPECT_EQ(excess[s / 16 - 16], RfSpectrumMask::kExcessBaseline);
}

TEST_F(RfMaskMeasure, TheLegacyMeasurementAgreesWithItsReference)
{
    const std::vector<double> m = loudComposite(kRf + 256);
    std::vector<float> p(m.begin(), m.end());
    // Whole block (dense: hop 32) and with the grid shifted (hop 64 + 8).
    RfMask::maskOffsetDb(*mask) = -1.0f;
    mask->computeLegacy(MaskPart::WholeBlock, p.data(), ones.data(), excess.data(), 0, 1.0f, true, 0,
                        48000.0f);
    EXPECT_EQ(RfMask::tablesValid(*mask), RfSpectrumMask::kTablesLegacy);
    const int32_t ranges[4] = {0, 16, 48, 64};  // bins 4 .. 14 and 50 .. 60: 108 .. 168 kHz
    for (int i = 0; i < 4; ++i) EXPECT_EQ(RfMask::measureRanges(*mask)[i], ranges[i]) << i;
    int32_t over = 0;
    const std::vector<double> dense = referenceLegacy(m, 0, kRf, 0, kRf - 128, 32, -1.0, kN);
    EXPECT_LE(worstDb(excess, dense, 0, kN, &over), 0.5);
    EXPECT_GT(over, kN / 16);
    // Pass 1 on the sparse grid above level 2: frames from 32, every 72.
    mask->computeLegacy(MaskPart::WholeBlock, p.data(), ones.data(), secondExcess.data(), 1, 1.0f, false, 3,
                        48000.0f);
    const std::vector<double> sparse = referenceLegacy(m, 0, kRf, 32, kRf - 128, 72, -1.0, kN);
    EXPECT_LE(worstDb(secondExcess, sparse, 0, kN, &over), 0.5);
    EXPECT_GT(over, kN / 32);
    // Switching back to the current measurement rebuilds its tables.
    mask->compute(MaskPart::WholeBlock, p.data(), ones.data(), excess.data(), 0, 1.0f, 1.0f, true, 0);
    EXPECT_EQ(RfMask::tablesValid(*mask), RfSpectrumMask::kTablesCurrent);
    EXPECT_EQ(RfMask::measureRanges(*mask)[1], 32);
}

}  // namespace velorin
