// The limiters of stages ES, AG2 and SB1 on real signals: the pre-emphasis
// limiter's blend and ceiling floor, the limiter stage at its default level,
// the bass AGC levelling the bass only, and the RMS-style AGC's reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/AlignedAlloc.h"
#include "core/ScratchPool.h"
#include "dsp/EmphasisFilter.h"
#include "dsp/EmphasisSettings.h"
#include "modules/LaneTestSupport.h"
#include "modules/spectral/StftLimiterModule.h"
#include "modules/spectral/StftLimiterState.h"
#include "modules/stages/BassAgc.h"
#include "modules/stages/LimiterStage.h"
#include "modules/stages/PreemphasisLimiter.h"

namespace velorin {

template <>
struct ModuleStateAccess<StftLimiterModule> {
    static auto& limiter(StftLimiterModule& m) { return m.limiter; }
};
using StftLimiterModuleState = ModuleStateAccess<StftLimiterModule>;

template <>
struct ModuleStateAccess<PreemphasisLimiter> {
    static auto& normalLimiter(PreemphasisLimiter& m) { return m.normalLimiter; }
    static auto& preempLimiter(PreemphasisLimiter& m) { return m.preempLimiter; }
};
using PreemphasisState = ModuleStateAccess<PreemphasisLimiter>;

template <>
struct ModuleStateAccess<LimiterStage> {
    static auto& limiter(LimiterStage& m) { return m.limiter; }
};

namespace {

using moduletest::Framing;
using moduletest::Lane;

// The lane's block of interleaved pairs with the rows lent for the call.
BlockContext pairsBlock(Lane& lane, float* pairs, float* scratch)
{
    return withScratch(interleavedOf(blockOf(pairs, 2, lane.spec, &lane.work)), scratch);
}

// Magnitude of a frequency in a block (one channel of pairs), by
// correlation.
double toneLevel(const float* pairs, int32_t n, int c, double hz, double rate)
{
    double re = 0.0, im = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double ph = 2.0 * M_PI * hz * i / rate;
        re += pairs[2 * i + c] * std::cos(ph);
        im += pairs[2 * i + c] * std::sin(ph);
    }
    return 2.0 * std::sqrt(re * re + im * im) / n;
}

}  // namespace

TEST(PreemphasisLimiter, BlendCurve)
{
    struct Case {
        float e, d, h;
    };
    const Case cases[] = {{1.0f, 0.25f, 1.0f},   {0.5f, 0.25f, 0.5f},   {0.8f, 0.25f, 0.85f},
                          {0.75f, 0.25f, 0.75f}, {0.875f, 0.25f, 1.0f}, {1.5f, 0.25f, 1.0f}};
    for (const Case& c : cases) EXPECT_NEAR(PreemphasisLimiter::blend(c.e, c.d), c.h, 1e-6f) << c.e;
}

// Both limiters measuring the same signal ask for the same gain: the block
// comes out as it went in. With a real de-emphasis and loud highs the
// pre-emphasised form costs more gain and the normal form is blended in.
TEST(PreemphasisLimiter, EqualGainsPassAndLoudHighsBlend)
{
    Lane lane;
    lane.geometry(2048, 1024);
    PreemphasisLimiterSettings settings;
    std::vector<float> spectrum(2 * 4200);
    const std::vector<float> signal = moduletest::stereoNoise(2048 * 4, 30000.0f, 9);
    Framing framing(lane.spec, signal);
    std::vector<float> in(2 * moduletest::kStride);
    {
        AlignedPtr<PreemphasisLimiter> m = makeAligned<PreemphasisLimiter>(&settings);
        ASSERT_TRUE(m->prepare(chainBlockSpec()));
        m->setBlockValues(3000.0f, 0.0f, nullptr);
        for (int32_t b = 0; b < 3; ++b) {
            framing.pairs(b, in.data());
            std::vector<float> out = in;
            m->process(pairsBlock(lane, out.data(), spectrum.data()));
            ASSERT_TRUE(std::equal(out.begin(), out.begin() + 4096, in.begin())) << b;
        }
        EXPECT_EQ(m->minBlend(), 1.0f);
        EXPECT_EQ(PreemphasisState::normalLimiter(*m)->options().ceiling[0], 3000.0f);
    }
    {
        EmphasisSettings emphasis;
        emphasis.reset();
        AlignedPtr<EmphasisFilter> deemphasis = makePrepared<EmphasisFilter>(BlockSpec{}, false, &emphasis);
        AlignedPtr<PreemphasisLimiter> m = makeAligned<PreemphasisLimiter>(&settings);
        ASSERT_TRUE(m->prepare(chainBlockSpec()));
        m->setBlockValues(3000.0f, 3.0f, deemphasis.get());  // 3,000 / 4 is below the floor
        std::vector<float> out;
        for (int32_t b = 0; b < 3; ++b) {
            framing.pairs(b, in.data());
            out = in;
            m->process(pairsBlock(lane, out.data(), spectrum.data()));
        }
        EXPECT_EQ(PreemphasisState::preempLimiter(*m)->options().ceiling[1], 1000.0f);
        EXPECT_LT(m->minBlend(), 0.9f);
        EXPECT_GE(m->minBlend(), 0.0f);
        // The output lies between the normal form and the block, value by value.
        EXPECT_LT(moduletest::rmsOf(out, 0, 2048), moduletest::rmsOf(in, 0, 2048));
        ASSERT_TRUE(lane.poolFree());
    }
}

TEST(PreemphasisLimiter, ScratchShortagePassesTheBlock)
{
    Lane lane;
    lane.geometry(1024, 512);
    PreemphasisLimiterSettings settings;
    std::vector<float*> taken;
    for (int i = 0; i < max_ss - 2; ++i) taken.push_back(claim_ss(lane.pool));
    AlignedPtr<PreemphasisLimiter> m = makeAligned<PreemphasisLimiter>(&settings);
    ASSERT_TRUE(m->prepare(chainBlockSpec()));
    m->setBlockValues(1000.0f, 0.0f, nullptr);
    std::vector<float> in(2 * moduletest::kStride, 20000.0f);
    std::vector<float> out = in;
    m->process(pairsBlock(lane, out.data(), nullptr));
    EXPECT_EQ(out, in);
    EXPECT_FALSE(lane.pool->ss_inuse[max_ss - 1]);
    EXPECT_FALSE(lane.pool->ss_inuse[max_ss - 2]);
    for (float* b : taken) release_ss(lane.pool, b);
}

// The chain's split around the limiter stage: at the default level the
// limiter never acts, and lows + rest is the block.
TEST(LimiterStage, DefaultLevelLeavesTheBlock)
{
    Lane lane;
    lane.geometry(4096, 2048);
    LimiterStageSettings settings;
    AlignedPtr<LimiterStage> stage = makeAligned<LimiterStage>(&settings);
    EXPECT_FALSE(stage->ready());
    ASSERT_TRUE(stage->prepare(chainBlockSpec()));
    const std::vector<float> signal = moduletest::stereoNoise(4096 * 3, 32000.0f, 4);
    Framing framing(lane.spec, signal);
    std::vector<float> block(2 * moduletest::kStride);
    std::vector<float> lows(2 * moduletest::kStride);
    for (int32_t b = 0; b < 3; ++b) {
        framing.pairs(b, block.data());
        const std::vector<float> in = block;
        BlockContext split = pairsBlock(lane, block.data(), nullptr);
        split.output = lows.data();
        stage->process(split);
        for (int i = 0; i < 2 * 4096; ++i) block[i] -= lows[i];
        stage->process(pairsBlock(lane, block.data(), nullptr));
        for (int i = 0; i < 2 * 4096; ++i) ASSERT_NEAR(lows[i] + block[i], in[i], 0.02f) << i;
    }
    EXPECT_EQ(ModuleStateAccess<LimiterStage>::limiter(*stage)->options().ceiling[0], 200000.0f);
    EXPECT_EQ(ModuleStateAccess<LimiterStage>::limiter(*stage)->options().firstSegmentLimit, 1);
}

// The lows the limiter stage splits off: a 1 kHz tone stays there, a 10 kHz
// tone stays in the rest, and a loud rest is limited at the level.
TEST(LimiterStage, LimitsTheHighsOnly)
{
    Lane lane;
    lane.geometry(4096, 2048, 44100.0f, false);
    LimiterStageSettings settings;
    settings.level = 4000.0f;
    AlignedPtr<LimiterStage> stage = makeAligned<LimiterStage>(&settings);
    ASSERT_TRUE(stage->prepare(chainBlockSpec()));
    std::vector<float> block(2 * moduletest::kStride);
    for (int i = 0; i < 4096; ++i)
        for (int c = 0; c < 2; ++c)
            block[2 * i + c] = 10000.0f * std::sin(2.0 * M_PI * 1033.59375 * i / 44100.0) +
                               10000.0f * std::sin(2.0 * M_PI * 10002.83203125 * i / 44100.0);
    std::vector<float> lows(2 * moduletest::kStride);
    for (int b = 0; b < 4; ++b) {
        std::vector<float> x = block;
        BlockContext split = pairsBlock(lane, x.data(), nullptr);
        split.output = lows.data();
        stage->process(split);
        EXPECT_NEAR(toneLevel(lows.data(), 4096, 0, 1033.59375, 44100.0), 10000.0, 10.0);
        EXPECT_LT(toneLevel(lows.data(), 4096, 0, 10002.83203125, 44100.0), 10.0);
        for (int i = 0; i < 2 * 4096; ++i) x[i] -= lows[i];
        stage->setReduction(1.0f);  // the level halved
        stage->process(pairsBlock(lane, x.data(), nullptr));
        if (b == 3) {
            // Its level estimate (3.2998314 x RMS) is held at 4,000 / 2.
            const double level = 3.2998314 * toneLevel(x.data(), 4096, 0, 10002.83203125, 44100.0) /
                                 std::sqrt(2.0);
            EXPECT_LT(level, 2000.0 * 1.01);
            EXPECT_GT(level, 2000.0 * 0.5);
        }
    }
}

// The bass AGC turns a loud bass down to 1.2 x the AGC target (in level
// units of its limiter) and leaves the mids alone.
TEST(BassAgc, LevelsTheBassOnly)
{
    Lane lane;
    lane.geometry(4096, 2048, 44100.0f, false);
    BassAgcSettings settings;
    settings.enabled = 1;
    settings.downSpeed = 0.05f;
    AlignedPtr<BassAgc> bass = makeAligned<BassAgc>(&settings);
    ASSERT_TRUE(bass->prepare(chainBlockSpec()));
    BassAgcValues values;
    values.target = 2000.0f;
    values.ratio = 1000.0f;
    bass->setValues(values);
    const double lowHz = 64.599609375;  // 6 bins of 4,096 at 44.1 kHz
    const double midHz = 1033.59375;
    std::vector<float> block(2 * moduletest::kStride);
    for (int i = 0; i < 4096; ++i)
        for (int c = 0; c < 2; ++c)
            block[2 * i + c] = 20000.0f * std::sin(2.0 * M_PI * lowHz * i / 44100.0) +
                               5000.0f * std::sin(2.0 * M_PI * midHz * i / 44100.0);
    std::vector<float> x;
    for (int b = 0; b < 30; ++b) {
        x = block;
        bass->process(pairsBlock(lane, x.data(), nullptr));
    }
    ASSERT_TRUE(lane.poolFree());
    EXPECT_NEAR(toneLevel(x.data(), 4096, 0, midHz, 44100.0), 5000.0, 5.0);
    const double low = toneLevel(x.data(), 4096, 0, lowHz, 44100.0);
    EXPECT_LT(low, 20000.0 * 0.5);
    // The limiter holds the bass's level estimate (3.2998314 x RMS) at its ceiling.
    const double level = 3.2998314 * low / std::sqrt(2.0);
    EXPECT_NEAR(level, 2000.0 * 1.2, 2000.0 * 1.2 * 0.05);
}

TEST(StftLimiterModule, ResetGivesTheLimiterDefaultsAndTheModulesOwn)
{
    StftLimiterModuleSettings settings;
    AlignedPtr<StftLimiterModule> m = makeAligned<StftLimiterModule>(&settings);
    ASSERT_TRUE(m->prepare(chainBlockSpec()));
    StftLimiter& l = *StftLimiterModuleState::limiter(*m);
    l.options().ceiling[0] = 5.0f;
    l.options().releaseRate = 0.5f;
    l.options().frameLength = 512;
    l.options().softKnee = 1;
    l.options().channelLink = 0.2f;
    l.options().levelNormaliser = 7.0f;
    l.options().scaledMode = 0;
    LimiterState::readouts(l).gainState[1] = 0.3f;
    m->reset();
    AlignedPtr<StftLimiter> fresh = makeAligned<StftLimiter>();
    EXPECT_EQ(l.options().ceiling[0], fresh->options().ceiling[0]);
    EXPECT_EQ(l.options().releaseRate, fresh->options().releaseRate);
    EXPECT_EQ(l.options().frameLength, fresh->options().frameLength);
    EXPECT_EQ(l.readouts().gainState[1], 1.0f);
    EXPECT_EQ(l.options().levelNormaliser, 0.0f);
    EXPECT_EQ(l.options().channelLink, 1.0f);
    EXPECT_EQ(l.options().softKnee, 0);
    EXPECT_EQ(l.options().scaledMode, 1);
}

// The settings reach the limiter block by block, non-finite values as their
// defaults.
TEST(StftLimiterModule, SettingsReachTheLimiter)
{
    Lane lane;
    lane.geometry(1024, 512);
    StftLimiterModuleSettings settings;
    settings.targetLevel = 12000.0f;
    settings.upSpeed = NAN;
    settings.removePeaksAbove = INFINITY;
    AlignedPtr<StftLimiterModule> m = makeAligned<StftLimiterModule>(&settings);
    ASSERT_TRUE(m->prepare(chainBlockSpec()));
    std::vector<float> pairs(2 * moduletest::kStride, 100.0f);
    BlockContext c = blockOf(pairs.data(), 2, lane.spec, &lane.work);
    c.length = 1024;
    c.interleaved = true;
    m->process(c);
    const StftLimiter& l = *StftLimiterModuleState::limiter(*m);
    EXPECT_EQ(l.options().ceiling[0], 12000.0f);
    EXPECT_EQ(l.options().ceiling[1], 12000.0f);
    EXPECT_EQ(l.options().releaseRate, StftLimiterModuleSettings{}.upSpeed);
    EXPECT_EQ(l.options().attackRate, StftLimiterModuleSettings{}.downSpeed);
    EXPECT_EQ(l.options().ceilingScale[1], StftLimiterModuleSettings{}.removePeaksAbove);
    EXPECT_NEAR(LimiterState::effectiveCeiling(l)[0], 120.0f, 1e-3f);
    for (int i = 0; i < 2048; ++i) ASSERT_TRUE(std::isfinite(pairs[i]));
}

}  // namespace velorin
