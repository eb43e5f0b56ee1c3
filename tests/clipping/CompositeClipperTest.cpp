// The composite clipper's passes with a real lane encoder: one clip pass
// with and without the RF mask, its mask window, spread, quality and level,
// the FM path's reduction factors and gain, the pass entries' values, bad
// settings, reset, and a failed allocation.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "clipping/CompositeClipper.h"
#include "clipping/CompositeClipperStage.h"
#include "core/CpuFeatures.h"
#include "core/FftSpecs.h"
#include "fm/StereoEncoderState.h"
#include "platform/FftKit.h"
#include "tests/clipping/CompositeFixture.h"
#include "tests/clipping/CompositeState.h"

namespace velorin {

using namespace compositetest;

TEST_F(Composite, AClipPassLimitsTheCompositeAndTheMaskStageItsSpectrum)
{
    // Quiet: the pass changes nothing that matters.
    tones({{21, 3000.0f}, {64, 2000.0f}}, {{43, 2500.0f}});
    const std::vector<float> quiet(channel[0].begin(), channel[0].begin() + kN);
    clipper->clipPass(MaskPart::WholeBlock, false, pair(), envelope.data(), 1, 8192.0f, 0.0f, 1.0f, 0, 3, 0,
                      0, 0);
    // Inside the block (its ends wrap onto each other through the FFT
    // filters, and the subcarrier is not periodic in the block).
    double worst = 0.0;
    for (int32_t j = kN / 8; j < kN - kN / 8; ++j)
        worst = std::max(worst, std::fabs(static_cast<double>(channel[0][j] - quiet[j])));
    EXPECT_LT(worst, 30.0);
    RecordProperty("quiet_worst_difference", std::to_string(worst));

    // Loud, wide-band: three passes bring the composite near full deviation.
    loudWideBandTones();
    const std::vector<float> loud[2] = {channel[0], channel[1]};
    auto excessOf = [&]() {
        std::vector<float> a(CompositeClipper::kEncoderFloats), b(CompositeClipper::kEncoderFloats);
        clipper->upsampleStereo4x(MaskPart::WholeBlock, channel[0].data(), channel[1].data(), a.data(),
                                  b.data());
        CompositeState::encoder(*clipper)->encode(FramePart::WholeBlock, a.data(), b.data(), kN, 0);
        std::vector<float> rf(CompositeClipper::kMpxFloats);
        clipper->upsampleComposite4x(MaskPart::WholeBlock, a.data(), rf.data());
        std::vector<float> ones(CompositeClipper::kRfFloats, 1.0f);
        std::vector<float> e(RfSpectrumMask::kExcessFloats);
        CompositeState::mask(*clipper)->setSampleRate(4.0f * kFs);
        CompositeState::mask(*clipper)->setOrder(kOrder);
        CompositeState::mask(*clipper)->compute(MaskPart::WholeBlock, rf.data(), ones.data(), e.data(), 0,
                                                1.0f, 1.0f, true, 0);
        double worst = 0.0;
        for (int32_t j = kN / 8; j < kN - kN / 8; ++j) worst = std::max(worst, static_cast<double>(e[j]));
        return worst;
    };
    const double peakBefore = compositePeakPercent();
    const double excessBefore = excessOf();
    auto passes = [&](uint8_t mask, int32_t count, uint8_t keep, float drive = 8192.0f) {
        channel[0] = loud[0];
        channel[1] = loud[1];
        std::fill(CompositeState::residue(*clipper),
                  CompositeState::residue(*clipper) + CompositeClipper::kRfFloats, 0.0f);
        std::fill(CompositeState::rfGain(*clipper),
                  CompositeState::rfGain(*clipper) + CompositeClipper::kRfFloats, 1.0f);
        // The last of three passes measures with the widest spread.
        CompositeState::maskFirstIteration(*clipper) = 3 - count;
        CompositeState::analysisFraction(*clipper) = 0.9f;
        for (int32_t i = 3 - count; i < 3; ++i)
            clipper->clipPass(MaskPart::WholeBlock, false, pair(), envelope.data(), i == 0 ? 1 : 2, drive,
                              0.0f, 1.0f, i, 3, mask, 0, keep);
    };
    passes(0, 3, 0);
    const double peakPlain = compositePeakPercent();
    const double excessPlain = excessOf();
    EXPECT_GT(peakBefore, 140.0);
    EXPECT_LT(peakPlain, 115.0);
    EXPECT_GT(excessBefore, 1.0);
    RecordProperty("peak_before_percent", std::to_string(peakBefore));
    RecordProperty("peak_after_percent", std::to_string(peakPlain));
    RecordProperty("excess_before", std::to_string(excessBefore));
    RecordProperty("excess_plain", std::to_string(excessPlain));

    // The RF-mask stage of one pass (kept at the RF rate): it measures the
    // clipped composite (clipped at 150 % here, wide enough to exceed) and
    // its soft clip changes it only around the samples where the
    // measurement found an excess.
    passes(0, 1, 1, 1.5f * 8192.0f);
    const std::vector<float> plainRf(CompositeState::mpxOversampled(*clipper),
                                     CompositeState::mpxOversampled(*clipper) + 16 * kN);
    passes(1, 1, 1, 1.5f * 8192.0f);
    const float* excess = CompositeState::maskExcess(*clipper)[0];
    int32_t changed = 0;
    int32_t over = 0;
    for (int32_t i = 0; i < 16 * kN; ++i) {
        const int32_t k = i / 16;
        const bool near = (k > 0 && excess[k - 1] > 1.0f) || excess[k] > 1.0f || excess[k + 1] > 1.0f;
        over += near && i % 16 == 0;
        if (CompositeState::mpxOversampled(*clipper)[i] != plainRf[i]) {
            ++changed;
            ASSERT_TRUE(near) << i;
        }
    }
    EXPECT_GT(over, 0);
    EXPECT_GT(changed, 0);
}

TEST_F(Composite, FmPathFactorsHoldAPeakAndReleaseLinearly)
{
    std::vector<float> excess(12000, 0.04f);
    excess[5000] = 2.0f;  // power ratio 4
    std::vector<float> f(12000);
    CompositeClipper::excessToFactors(excess.data(), 12000, f.data());
    const float peak = std::pow(2.0f, 0.25f);
    EXPECT_FLOAT_EQ(f[5000], peak);
    for (int32_t d : {1, 1000, 3000, 3783}) {
        EXPECT_NEAR(f[5000 + d], peak - 5e-5f * d, 2e-4f) << d;
        EXPECT_NEAR(f[5000 - d], peak - 5e-5f * d, 2e-4f) << d;
    }
    EXPECT_EQ(f[5000 + 3800], 1.0f);
    EXPECT_EQ(f[5000 - 3800], 1.0f);
    EXPECT_EQ(f[0], 1.0f);
}

TEST_F(Composite, FmPathLeavesACompliantBlockAloneAndLowersALoudOne)
{
    constexpr int32_t kStrideTest = 4224;
    std::vector<float> block(2 * kStrideTest, 0.0f);
    std::vector<float> w(kN, 1.0f), v(kN, 1.0f);
    FmPathBlock b;
    b.count = kN;
    b.overlapCount = kN / 4;
    b.hop = kN - kN / 4;
    b.order = kOrder;
    b.rate = kFs;
    b.window = w.data();
    b.weight = v.data();
    auto fill = [&](float level, int wide) {
        for (int32_t i = 0; i < kN; ++i) {
            float l = 0.0f;
            float r = 0.0f;
            for (int k = 0; k < wide; ++k) {
                l += level * static_cast<float>(std::sin(kTwoPi * (9 + 23 * k) * i / kN));
                r += level * static_cast<float>(std::sin(kTwoPi * (14 + 23 * k) * i / kN + 1.0));
            }
            block[i] = l;
            block[kStrideTest + i] = r;
        }
    };
    // Quiet: bit-identical, block after block.
    for (int run = 0; run < 3; ++run) {
        fill(1500.0f, 3);
        const std::vector<float> before = block;
        runFmPath(*clipper, b, memory, block.data(), encoders.lane.get());
        for (size_t i = 0; i < block.size(); ++i) ASSERT_EQ(block[i], before[i]) << run << " " << i;
    }
    // Loud and wide: lowered, never raised.
    int32_t lowered = 0;
    for (int run = 0; run < 3; ++run) {
        fill(2800.0f, 14);
        const std::vector<float> before = block;
        runFmPath(*clipper, b, memory, block.data(), encoders.lane.get());
        for (int32_t i = 0; i < kN; ++i) {
            ASSERT_LE(std::fabs(block[i]), std::fabs(before[i])) << i;
            lowered += block[i] != before[i];
        }
    }
    EXPECT_GT(lowered, kN / 4);
    // A block of 48 samples or fewer is not measured: nothing changes.
    b.count = 48;
    fill(2800.0f, 14);
    const std::vector<float> before = block;
    runFmPath(*clipper, b, memory, block.data(), encoders.lane.get());
    EXPECT_EQ(block, before);
}

// Blocks that already carry their overlap window (sin^2 over the block, half
// overlapping, so that their plain sum is the signal): the FM path's ring
// holds the composite of the signal itself over each completed overlap,
// not of the signal windowed twice, and a quiet signal passes unchanged.
TEST_F(Composite, FmPathRingOfWindowedBlocksIsTheSignal)
{
    constexpr int32_t kStrideTest = 4224;
    constexpr int32_t kHalf = kN / 2;
    constexpr int kBin = 37;
    constexpr float kLevel = 1500.0f;
    EncoderState::stereoOn(*encoders.lane) = false;
    std::fill(std::begin(EncoderState::pilotRdsWindowed(*encoders.lane)),
              std::end(EncoderState::pilotRdsWindowed(*encoders.lane)), 0.0f);
    std::vector<float> block(2 * kStrideTest, 0.0f);
    std::vector<float> w(kN), v(kN, 1.0f);
    for (int32_t i = 0; i < kN; ++i) w[i] = static_cast<float>(std::pow(std::sin(M_PI * i / kN), 2.0));
    FmPathBlock b;
    b.count = kN;
    b.overlapCount = kHalf;
    b.hop = kHalf;
    b.order = kOrder;
    b.rate = kFs;
    b.window = w.data();
    b.weight = v.data();
    b.windowed = true;
    auto x = [](double t) { return kLevel * std::sin(kTwoPi * kBin * t / kN); };
    for (int run = 0; run < 4; ++run) {
        for (int32_t i = 0; i < kN; ++i)
            block[i] = block[kStrideTest + i] = w[i] * static_cast<float>(x(run * kHalf + i));
        const std::vector<float> before = block;
        runFmPath(*clipper, b, memory, block.data(), encoders.lane.get());
        EXPECT_EQ(block, before) << run;
        if (run == 0) continue;
        // The composite at 4 fs: (L + R) at a quarter of its level.
        double worst = 0.0;
        for (int32_t k = 0; k < 4 * kHalf; ++k) {
            const double expected = 2.0 * x(run * kHalf + k / 4.0) / 4.0;
            worst = std::max(worst, std::fabs(CompositeState::compositeBlock(*clipper)[k] - expected));
        }
        EXPECT_LT(worst, 1e-3 * kLevel) << run;
    }
}

TEST_F(Composite, BadSettingsTakeTheirRangesOrDefaults)
{
    constexpr int32_t kStrideTest = 4224;
    std::vector<float> block(2 * kStrideTest, 100.0f);
    std::vector<float> w(kN, 1.0f);
    FmPathBlock b;
    b.count = kN;
    b.overlapCount = kN / 4;
    b.hop = kN - kN / 4;
    b.order = kOrder;
    b.rate = kFs;
    b.window = w.data();
    b.weight = w.data();
    struct Case {
        float sides;
        float shift;
        float wantSides;
        float wantShift;
    };
    const Case cases[] = {{NAN, NAN, 40.0f, 0.0f},
                          {60.0f, 100.0f, 50.0f, 6.0f},
                          {10.0f, -100.0f, 36.0f, -6.0f},
                          {45.0f, INFINITY, 45.0f, 0.0f},
                          {-INFINITY, 2.5f, 40.0f, 2.5f}};
    for (const Case& c : cases) {
        settings.sidesLevelDb = c.sides;
        settings.rfMaskShiftDb = c.shift;
        runFmPath(*clipper, b, memory, block.data(), encoders.lane.get());
        EXPECT_EQ(CompositeState::mask(*clipper)->sidesLevelDb(), c.wantSides) << c.sides;
        EXPECT_EQ(CompositeState::mask(*clipper)->maskOffsetDb(), c.wantShift) << c.shift;
        for (float v : block) ASSERT_TRUE(std::isfinite(v));
    }
    // Orders above 12 (the RF buffers' size) are held at 12.
    clipper->setOrder(13);
    EXPECT_EQ(clipper->fftOrder(), 12);
    CompositeState::mask(*clipper)->setOrder(14);
    EXPECT_EQ(CompositeState::mask(*clipper)->fftOrder(), 12);
}

TEST_F(Composite, PassEntryValues)
{
    // Overclip factors by pass count; passes beyond the table take 1.0.
    struct Case {
        int32_t passCount;
        std::vector<float> want;  // entries 0 .. passCount - 1
        int32_t firstMask;
    };
    const Case cases[] = {
        {3, {1.0f, 1.0f, 4.5f}, 2},
        {5, {1.0f, 1.0f, 1.75f, 3.0f, 5.0f}, 2},
        {12, {1, 1, 1, 1, 1.25f, 1.5f, 1.75f, 2.0f, 2.25f, 3.25f, 3.75f, 4.0f}, 4},
        {23, std::vector<float>(23, 1.0f), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passCount);
        clipper->buildOverclipFactors(c.passCount);
        for (int32_t i = 0; i < c.passCount; ++i) EXPECT_EQ(clipper->overclipFactor(i), c.want[i]) << i;
        EXPECT_EQ(CompositeClipper::firstMaskIteration(c.passCount, 0), c.firstMask);
    }
    EXPECT_EQ(clipper->overclipFactor(30), 1.0f);
    EXPECT_EQ(CompositeClipper::firstMaskIteration(12, 4), 11);
    EXPECT_EQ(CompositeClipper::firstMaskIteration(-3, 0), 2);
    // The measured share: the curve's span against half the block, capped
    // by the quality mode (0.55 above 4) and the settings' limit.
    EXPECT_FLOAT_EQ(CompositeClipper::analysisFractionOf(kN / 2, kN, 5, 0.9f), 0.55f);
    EXPECT_FLOAT_EQ(CompositeClipper::analysisFractionOf(kN / 2, kN, 0, 0.9f), 0.9f);
    EXPECT_FLOAT_EQ(CompositeClipper::analysisFractionOf(kN / 4, kN, 4, 0.9f), 0.875f);
    EXPECT_FLOAT_EQ(CompositeClipper::analysisFractionOf(0, kN, 3, 0.9f), 1.0f);

    // The level factor: silence gives the weight; nothing above 5 kHz gives
    // weight x (1 + low sum); both forms agree.
    std::vector<float> a(kN + 2, 0.0f), b(kN + 2, 0.0f);
    for (bool lanes : {false, true}) {
        SseSwitch sse(lanes);
        EXPECT_FLOAT_EQ(clipper->bandLevelFactor(a.data(), b.data(), 4.0f), 4.0f);
    }
    a[2 * 10] = 3.0f;
    a[2 * 10 + 1] = 4.0f;  // |5| at 469 Hz
    for (bool lanes : {false, true}) {
        SseSwitch sse(lanes);
        EXPECT_FLOAT_EQ(clipper->bandLevelFactor(a.data(), b.data(), 4.0f), 4.0f * 6.0f);
    }
    b[2 * 300] = 10.0f;  // 14 kHz: the high sum grows
    EXPECT_FLOAT_EQ(clipper->bandLevelFactor(a.data(), b.data(), 4.0f), 4.0f * 6.0f / 11.0f);

    // rfGain: point i at the centre of RF samples 16 i .. 16 i + 15.
    std::vector<float> curve(12);
    for (int32_t i = 0; i < 12; ++i) curve[i] = 1.0f + 0.1f * static_cast<float>(i);
    clipper->buildRfGain(curve.data(), 12, false);
    EXPECT_FLOAT_EQ(CompositeState::rfGain(*clipper)[0], 1.0f);
    EXPECT_FLOAT_EQ(CompositeState::rfGain(*clipper)[16 * 3 + 8], curve[3]);
    EXPECT_FLOAT_EQ(CompositeState::rfGain(*clipper)[16 * 3], 0.5f * (curve[2] + curve[3]));
    EXPECT_FLOAT_EQ(CompositeState::rfGain(*clipper)[16 * 12 - 1], curve[11]);
    // Beyond the curve the gains keep their start of 1 (the clipper lies on
    // zeroed storage; its gains are set on their first use).
    EXPECT_EQ(CompositeState::rfGain(*clipper)[16 * 12], 1.0f);
    EXPECT_EQ(CompositeState::rfGain(*clipper)[CompositeClipper::kRfFloats - 1], 1.0f);
    // Kept while the key holds, rebuilt when the worker flag changes.
    CompositeState::rfGain(*clipper)[40] = 7.0f;
    clipper->buildRfGain(curve.data(), 12, false);
    EXPECT_EQ(CompositeState::rfGain(*clipper)[40], 7.0f);
    clipper->buildRfGain(curve.data(), 12, true);
    EXPECT_NE(CompositeState::rfGain(*clipper)[40], 7.0f);
    // Any changed point rebuilds it, not only point 10.
    curve[5] = 3.0f;
    clipper->buildRfGain(curve.data(), 12, true);
    EXPECT_FLOAT_EQ(CompositeState::rfGain(*clipper)[16 * 5 + 8], 3.0f);

    // The entries' curve: the reciprocal of the main envelope, at most 10.
    std::vector<float> e(kN, 0.5f);
    e[7] = 0.05f;
    CompositeState::mainEnvelope(*clipper) = e.data();
    clipper->buildEnvelopeGainCurve(kN);
    EXPECT_FLOAT_EQ(CompositeState::rfGain(*clipper)[16 * 3 + 8], 2.0f);
    EXPECT_FLOAT_EQ(CompositeState::rfGain(*clipper)[16 * 7 + 8], 10.0f);
    EXPECT_FLOAT_EQ(CompositeState::rfGain(*clipper)[16 * kN - 1], 2.0f);
}

TEST_F(Composite, ResetKeepsTablesAndCaches)
{
    clipper->buildSoftClipTable(10);
    CompositeState::seamKey(*clipper)[0] = 32;
    CompositeState::driveMemory(*clipper) = 0.5f;
    CompositeState::cachedPassCount(*clipper) = 7;
    CompositeState::useWorker(*clipper) = 1;
    // The parameter block as a block's binding leaves it.
    CompositeClipper::ClipParameters& p = CompositeState::parameters(*clipper);
    p.clipChannelsSeparately = 0;
    p.postClipLevel = 0.5f;
    p.preClipHighHz = 120.0f;
    p.imdGateFraction = 0.3f;
    p.compositeMode = 4;
    p.partialClipMode = 1;
    p.driveMax = 3.0f;
    p.highsEdgeA0 = 6100.0f;
    const float entry = CompositeState::softClipTable(*clipper)[700][1];
    clipper->reset();
    EXPECT_EQ(CompositeState::driveMemory(*clipper), 1.0f);
    EXPECT_EQ(CompositeState::cachedPassCount(*clipper), -1);
    EXPECT_EQ(CompositeState::useWorker(*clipper), 0);
    EXPECT_EQ(p.clipChannelsSeparately, 1);
    EXPECT_EQ(p.postClipLevel, 0.89f);
    EXPECT_EQ(p.preClipHighHz, 59.0f);
    EXPECT_EQ(p.imdGateFraction, 0.0f);
    EXPECT_EQ(p.compositeMode, 0);
    EXPECT_EQ(p.partialClipMode, 0);
    // What the owner writes each block besides the block's fields stays.
    EXPECT_EQ(p.driveMax, 3.0f);
    EXPECT_EQ(p.highsEdgeA0, 6100.0f);
    EXPECT_EQ(CompositeState::seamKey(*clipper)[0], 32);
    EXPECT_EQ(CompositeState::softClipTable(*clipper)[700][1], entry);
}

// A whole-block pass hands the next step the channels' spectra: all n + 2
// floats of them, the Nyquist bin's imaginary part (zero) included, whatever
// the rows held before; their inverse is the pass's time-domain result.
TEST_F(Composite, AWholeBlockPassHandsBackTheWholeSpectrum)
{
    loudWideBandTones();
    const std::vector<float> loud[2] = {channel[0], channel[1]};
    clipper->clipPass(MaskPart::WholeBlock, false, pair(), envelope.data(), 1, 8192.0f, 0.0f, 1.0f, 0, 3, 0,
                      0, 0);
    const std::vector<float> signal[2] = {channel[0], channel[1]};
    for (int c = 0; c < 2; ++c) {
        channel[c] = loud[c];
        std::fill(channel[c].begin() + kN, channel[c].end(), 7777.0f);
    }
    clipper->clipPass(MaskPart::WholeBlock, true, pair(), envelope.data(), 1, 8192.0f, 0.0f, 1.0f, 0, 3, 0, 0,
                      0);
    std::vector<float> back(kN + 2);
    for (int c = 0; c < 2; ++c) {
        EXPECT_EQ(channel[c][kN], 0.0f);
        EXPECT_EQ(channel[c][kN + 1], 0.0f) << c;
        fkFftInvCCSToR32(channel[c].data(), back.data(), fftSpec(kOrder), memory.fftBuffer);
        double worst = 0.0;
        for (int32_t i = 0; i < kN; ++i)
            worst = std::max(worst, std::fabs(static_cast<double>(back[i] - signal[c][i])));
        EXPECT_LT(worst, 0.05) << c;
    }
}

// The mask iterations of one block (passes 2 to 9 of 10, the mask from
// iteration 3, the overclip factors of 10 passes), each pass's result
// measured afresh: with the RF-mask stage the excess falls pass by pass and
// ends below the excess of the same passes without it.
TEST_F(Composite, TheMaskIterationsLowerTheExcessPassByPass)
{
    loudWideBandTones();
    const std::vector<float> loud[2] = {channel[0], channel[1]};
    std::vector<float> a(CompositeClipper::kEncoderFloats), b(CompositeClipper::kEncoderFloats);
    std::vector<float> rf(CompositeClipper::kMpxFloats);
    std::vector<float> ones(CompositeClipper::kRfFloats, 1.0f);
    std::vector<float> e(RfSpectrumMask::kExcessFloats);
    auto excessOf = [&]() {
        clipper->upsampleStereo4x(MaskPart::WholeBlock, channel[0].data(), channel[1].data(), a.data(),
                                  b.data());
        CompositeState::encoder(*clipper)->encode(FramePart::WholeBlock, a.data(), b.data(), kN, 0);
        clipper->upsampleComposite4x(MaskPart::WholeBlock, a.data(), rf.data());
        RfSpectrumMask& m = *CompositeState::mask(*clipper);
        m.setSampleRate(4.0f * kFs);
        m.setOrder(kOrder);
        m.setImprovedGaussian(settings.improvedGaussian);
        m.compute(MaskPart::WholeBlock, rf.data(), ones.data(), e.data(), 0, 1.0f, 1.0f, true, 0);
        double worst = 0.0;
        for (int32_t j = kN / 8; j < kN - kN / 8; ++j) worst = std::max(worst, static_cast<double>(e[j]));
        return worst;
    };
    auto passes = [&](uint8_t limitToMask) {
        channel[0] = loud[0];
        channel[1] = loud[1];
        std::fill(CompositeState::residue(*clipper),
                  CompositeState::residue(*clipper) + CompositeClipper::kRfFloats, 0.0f);
        clipper->buildOverclipFactors(10);
        CompositeState::maskFirstIteration(*clipper) = 3;
        CompositeState::analysisFraction(*clipper) = 1.0f;
        std::vector<double> excess;
        for (int pass = 2; pass < 10; ++pass) {
            CompositeState::parameters(*clipper).partialClipMode = 1;
            clipper->clipPass(MaskPart::WholeBlock, false, pair(), envelope.data(), pass - 1, 8192.0f, 0.0f,
                              clipper->overclipFactor(pass), pass + 1, 10, limitToMask, 0, 0);
            excess.push_back(excessOf());
        }
        return excess;
    };
    const double before = excessOf();
    const std::vector<double> plain = passes(0);
    const std::vector<double> masked = passes(1);
    EXPECT_GT(before, 2.0);
    for (size_t p = 1; p < masked.size(); ++p) EXPECT_LE(masked[p], masked[p - 1] * 1.001) << p;
    EXPECT_LT(masked.back(), plain.back() * 0.9);
    EXPECT_LT(masked.back(), 1.12);
    RecordProperty("excess_plain_last", std::to_string(plain.back()));
    RecordProperty("excess_masked_first", std::to_string(masked.front()));
    RecordProperty("excess_masked_last", std::to_string(masked.back()));
}

// The clip pass's settings out of range or not numbers: the mask stage's
// strictness ("audio quality") is held to 0..3, in the measurement window
// that follows the pass count and in the short fixed one (where 3 measures
// eight passes of the eight, any other value five), and a level of the
// demodulated-peak clip that is not a number (or infinite) is its default
// 1.3. Each setting does change the passes, so the equal results are the
// limits' and the default's.
TEST_F(Composite, TheClipPassHoldsItsQualityAndLevelToTheirRanges)
{
    loudWideBandTones();
    const std::vector<float> loud[2] = {channel[0], channel[1]};
    // Iterations 2 to 9 of a block of ten, the mask (and its soft-clip
    // table) from iteration 2.
    auto passes = [&] {
        channel[0] = loud[0];
        channel[1] = loud[1];
        std::fill(CompositeState::residue(*clipper),
                  CompositeState::residue(*clipper) + CompositeClipper::kRfFloats, 0.0f);
        std::fill(CompositeState::rfGain(*clipper),
                  CompositeState::rfGain(*clipper) + CompositeClipper::kRfFloats, 1.0f);
        clipper->buildOverclipFactors(10);
        CompositeState::maskFirstIteration(*clipper) = 2;
        CompositeState::analysisFraction(*clipper) = 1.0f;
        for (int i = 2; i < 10; ++i) {
            CompositeState::parameters(*clipper).partialClipMode = 1;
            clipper->clipPass(MaskPart::WholeBlock, false, pair(), envelope.data(), i - 1, 8192.0f, 0.0f,
                              clipper->overclipFactor(i), i, 10, 1, 0, 0);
        }
        std::vector<float> out(channel[0].begin(), channel[0].begin() + kN);
        out.insert(out.end(), channel[1].begin(), channel[1].begin() + kN);
        return out;
    };
    auto withQuality = [&](int32_t quality) {
        settings.rfMaskAudioQuality = quality;
        return passes();
    };
    for (const uint8_t byCount : {uint8_t{1}, uint8_t{0}}) {
        SCOPED_TRACE(byCount ? "window by count" : "fixed window");
        CompositeState::maskWindowByCount(*clipper) = byCount;
        const std::vector<float> strictest = withQuality(3);
        const std::vector<float> lightest = withQuality(0);
        EXPECT_FALSE(lightest == strictest);
        EXPECT_TRUE(withQuality(-7) == lightest);
        if (!byCount) {
            EXPECT_TRUE(withQuality(99) == strictest);
            EXPECT_FALSE(withQuality(2) == strictest);
        }
    }
    CompositeState::maskWindowByCount(*clipper) = 1;

    settings.rfMaskAudioQuality = 3;
    const std::vector<float> unclipped = passes();
    settings.compositeClipDemodulatedPeaks = 1;
    auto withLevel = [&](float level) {
        settings.compositeDemodulatedPeakLevel = level;
        return passes();
    };
    const std::vector<float> standard = withLevel(1.3f);
    EXPECT_TRUE(withLevel(NAN) == standard);
    EXPECT_TRUE(withLevel(INFINITY) == standard);
    EXPECT_FALSE(withLevel(1.0f) == standard);
    EXPECT_FALSE(standard == unclipped);  // the demodulated-peak clip acts
    settings.compositeClipDemodulatedPeaks = 0;
}

// A measuring pass before the mask's first iteration (outside its window:
// the plain grid, no soft clip) measures with the spreading factor of its
// pass count K and iteration i: the measurement of the pass equals the
// mask's own with the factor of the table (1.0 outside K = 3..22).
TEST_F(Composite, AMeasuringPassSpreadsByItsCountAndIteration)
{
    loudWideBandTones();
    const std::vector<float> loud[2] = {channel[0], channel[1]};
    // The table's rows: slope x (i - from) + offset, in float as written.
    struct Case {
        int32_t count;
        int32_t iteration;
        float slope;
        float from;
        float offset;
    };
    const Case cases[] = {
        {3, 2, 0.6667f, 2.0f, 0.3333f},    {4, 1, 0.5f, 2.0f, 0.3f},     {7, 5, 0.4f, 3.0f, -0.3f},
        {10, 5, 0.24f, 3.0f, -0.3f},       {12, 8, 0.21f, 4.0f, -0.3f},  {18, 7, 0.145f, 5.0f, -0.3f},
        {21, 8, 0.13333334f, 5.0f, -0.3f}, {22, 20, 0.13f, 5.0f, -0.3f}, {23, 9, 0.0f, 0.0f, 1.0f},
        {2, 1, 0.0f, 0.0f, 1.0f},  // outside 3..22: 1.0
    };
    std::vector<float> want(RfSpectrumMask::kExcessFloats);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "K " << c.count << " i " << c.iteration);
        channel[0] = loud[0];
        channel[1] = loud[1];
        std::fill(CompositeState::rfGain(*clipper),
                  CompositeState::rfGain(*clipper) + CompositeClipper::kRfFloats, 1.0f);
        CompositeState::maskFirstIteration(*clipper) = c.count;  // every iteration before the window
        CompositeState::analysisFraction(*clipper) = 1.0f;
        CompositeState::parameters(*clipper).partialClipMode = 0;
        clipper->clipPass(MaskPart::WholeBlock, false, pair(), envelope.data(), 1, 1.5f * 8192.0f, 0.0f, 1.0f,
                          c.iteration, c.count, 1, 0, 0);
        std::fill(want.begin(), want.end(), -1.0f);
        const float spread = c.slope * (static_cast<float>(c.iteration) - c.from) + c.offset;
        CompositeState::mask(*clipper)->compute(
            MaskPart::WholeBlock, CompositeState::mpxOversampled(*clipper), CompositeState::rfGain(*clipper),
            want.data(), 0, 1.0f, spread, false, CompositeState::maskDensityLevel(*clipper));
        int32_t over = 0;
        for (int32_t j = 0; j < kN + 16; ++j) {
            ASSERT_EQ(CompositeState::maskExcess(*clipper)[0][j], want[j]) << j;
            over += want[j] > 1.0f;
        }
        EXPECT_GT(over, 0);
    }
}

// One analysis window alone over the mask (a 32-sample burst of carrier
// 130 kHz off, at the centre of one window of the sparse grid; the
// neighbours, 32 samples away, see it under their windows' flanks) with its
// power ratio set to 4 through the mask's offset: spread 1 writes 2.0 at
// c0 + 7 .. c0 + 9 and 2 x 0.867, 0.733, 0.6, 0.467, 0.333 outwards.
TEST_F(Composite, OneWindowOfPowerRatioFourWritesItsTriangle)
{
    RfSpectrumMask& m = *CompositeState::mask(*clipper);
    m.setSampleRate(4.0f * kFs);
    m.setOrder(kOrder);
    m.setImprovedGaussian(0);
    m.setSidesLevelDb(40.0f);
    constexpr int32_t kRf = 16 * kN;
    constexpr int32_t kStart = 32 * 40;  // the window's start on the grid (hop 32)
    std::vector<float> p(kRf + 256, 0.0f);
    for (int32_t i = kStart + 112; i < kStart + 144; ++i) p[i] = 130000.0f / 18.310546875f;
    const std::vector<float> ones(kRf + 256, 1.0f);
    std::vector<float> excess(RfSpectrumMask::kExcessFloats);
    auto measure = [&](float offset) {
        m.setMaskOffsetDb(offset);
        m.compute(MaskPart::WholeBlock, p.data(), ones.data(), excess.data(), 0, 1.0f, 1.0f, false, 3);
    };
    measure(0.0f);
    const int32_t c0 = kStart / 16;
    const float a0 = excess[c0 + 8];
    ASSERT_GT(a0, 2.0f);
    measure(20.0f * std::log10(a0 / 2.0f));
    // The window's weights 1 (c0 + 7 .. c0 + 9), then 0.867 .. 0.333 (its
    // 0.2 and 0.067 are not written); the neighbours' smaller excess shows
    // only where the window's own weights are small (at c0 + 14 the next
    // window's comes within 0.3 % of it).
    const float weights[] = {0.333333f, 0.466667f, 0.6f,      0.733333f, 0.866667f, 1.0f,
                             1.0f,      1.0f,      0.866667f, 0.733333f, 0.6f,      0.466667f};
    for (int d = 2; d <= 13; ++d) EXPECT_NEAR(excess[c0 + d], 2.0f * weights[d - 2], 1e-4f) << d;
    EXPECT_NEAR(excess[c0 + 14], 2.0f * 0.333333f, 0.01f);
    for (int d : {0, 1, 15}) EXPECT_LT(excess[c0 + d], 0.6f) << d;
}

// Which passes measure, on which grid, and which one densely: the mask's
// window by the pass count and strictness, and the short fixed window. Each
// pass's measurement equals the mask's own of the pass's clipped composite
// (the same pass without the mask stage) with the expected grid offset and
// density; a pass outside the window measures on the plain grid.
TEST_F(Composite, TheMaskWindowChoosesTheGridOfEachPass)
{
    loudWideBandTones();
    const std::vector<float> loud[2] = {channel[0], channel[1]};
    struct Case {
        uint8_t byCount;
        int32_t quality;
        int32_t first;  // the mask's first iteration ap; 10 passes
        int32_t iteration;
        int32_t pass;
        bool dense;
    };
    const Case cases[] = {
        // By count: c = 2, a7 = 10 - 2 - ap; windows 1, (a7 + 2)/2, (2 a7 + 6)/3, a7 + 1.
        {1, 0, 3, 3, 0, true},
        {1, 0, 3, 4, 0, false},  // outside
        {1, 1, 3, 4, 1, false},
        {1, 1, 3, 5, 0, true},
        {1, 2, 3, 6, 1, false},
        {1, 2, 3, 7, 0, true},
        {1, 3, 3, 8, 1, true},
        {1, 3, 3, 9, 0, false},  // outside
        // Fixed: K - ap = 7 (r 0 .. 3, then 4), 8 with quality 3 (r 0 .. 6, then 7).
        {0, 0, 3, 3, 0, true},
        {0, 0, 3, 4, 0, false},  // outside
        {0, 1, 3, 4, 1, false},
        {0, 1, 3, 5, 0, true},
        {0, 2, 3, 5, 0, false},
        {0, 2, 3, 7, 0, true},
        {0, 3, 2, 7, 1, false},
        {0, 3, 2, 8, 0, false},
        {0, 3, 2, 9, 0, true},
    };
    std::vector<float> clipped(CompositeClipper::kMpxFloats);
    std::vector<float> want(RfSpectrumMask::kExcessFloats);
    auto pass = [&](const Case& c, uint8_t mask) {
        channel[0] = loud[0];
        channel[1] = loud[1];
        std::fill(CompositeState::residue(*clipper),
                  CompositeState::residue(*clipper) + CompositeClipper::kRfFloats, 0.0f);
        clipper->clipPass(MaskPart::WholeBlock, false, pair(), envelope.data(), 1, 1.5f * 8192.0f, 0.0f, 1.0f,
                          c.iteration, 10, mask, 0, 1);
    };
    std::fill(CompositeState::rfGain(*clipper),
              CompositeState::rfGain(*clipper) + CompositeClipper::kRfFloats, 1.0f);
    CompositeState::analysisFraction(*clipper) = 1.0f;
    CompositeState::parameters(*clipper).partialClipMode = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.byCount ? "by count" : "fixed") << " quality " << c.quality
                                          << " ap " << c.first << " i " << c.iteration);
        CompositeState::maskWindowByCount(*clipper) = c.byCount;
        CompositeState::maskFirstIteration(*clipper) = c.first;
        settings.rfMaskAudioQuality = c.quality;
        pass(c, 0);
        std::copy(CompositeState::mpxOversampled(*clipper),
                  CompositeState::mpxOversampled(*clipper) + CompositeClipper::kMpxFloats, clipped.begin());
        pass(c, 1);
        const float spread = 0.24f * (static_cast<float>(c.iteration) - 3.0f) - 0.3f;
        CompositeState::mask(*clipper)->compute(MaskPart::WholeBlock, clipped.data(),
                                                CompositeState::rfGain(*clipper), want.data(), c.pass, 1.0f,
                                                spread, c.dense, CompositeState::maskDensityLevel(*clipper));
        for (int32_t j = 0; j < kN; ++j) ASSERT_EQ(CompositeState::maskExcess(*clipper)[0][j], want[j]) << j;
        // and not with the other density
        CompositeState::mask(*clipper)->compute(MaskPart::WholeBlock, clipped.data(),
                                                CompositeState::rfGain(*clipper), want.data(), c.pass, 1.0f,
                                                spread, !c.dense, CompositeState::maskDensityLevel(*clipper));
        EXPECT_FALSE(std::equal(want.begin(), want.begin() + kN, CompositeState::maskExcess(*clipper)[0]));
    }
    CompositeState::maskWindowByCount(*clipper) = 1;
    settings.rfMaskAudioQuality = 3;
}

// A composite clipper whose RF mask can't be had is not made: with the
// address space limited to what the clipper itself needs, the allocator
// reports the failed request, `create` says the composite part is left out
// and gives null, and so does the lane clipper's composite part (whose
// owner then clips without one).
TEST(CompositeClipperStorage, AFailedAllocationLeavesTheCompositePartOut)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers reserve address space of their own";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ensureFftSpecs();
    ClipperSettings settings;
    EXPECT_EXIT(
        {
            // The address space in use (the first field of statm, in pages).
            std::ifstream statm("/proc/self/statm");
            size_t pages = 0;
            statm >> pages;
            const size_t used = pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
            rlimit limit{};
            // Room for the clipper and its two FFT work buffers, not for its
            // RF mask as well.
            const size_t work = 2 * static_cast<size_t>(fftWorkBufferSize) + 2 * 65536;
            limit.rlim_cur = limit.rlim_max = used + sizeof(CompositeClipper) + work +
                                              sizeof(RfSpectrumMask) / 4;
            if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
            const bool stage = CompositeClipperStage::create(&settings) != nullptr;
            const bool clipper = CompositeClipper::create(&settings) != nullptr;
            std::_Exit(stage || clipper ? 1 : 0);
        },
        ::testing::ExitedWithCode(0),
        "Memory allocation of size [0-9]+ failed\\.\n(.|\n)*the composite part is left out");
    // Without the limit both are made.
    EXPECT_TRUE(CompositeClipper::create(&settings));
    EXPECT_TRUE(CompositeClipperStage::create(&settings));
}

}  // namespace velorin
