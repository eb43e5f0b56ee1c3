// The STFT limiter: its block entry (framing, detection estimate, per-block
// values, roll-back), the kernel choice and knees, the state machine's
// settling, and the detection estimate against the overlap-add of the real
// analysis tables computed here directly.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <vector>

#include "core/AlignedAlloc.h"
#include "modules/LaneTestSupport.h"
#include "modules/spectral/StftLimiter.h"
#include "modules/spectral/StftLimiterState.h"

namespace velorin {

namespace {

using moduletest::Framing;
using moduletest::Lane;

AlignedPtr<StftLimiter> makeLimiter()
{
    return makeAligned<StftLimiter>();
}

// A block of constant pairs.
std::vector<float> dcBlock(int32_t length, float a)
{
    return std::vector<float>(2 * static_cast<size_t>(length), a);
}

// The kernel's level of a whole 4,096 block of constant pairs a (no tables):
// 16 segments of 1 + 256 a^2.
float dcLevel(float a)
{
    const float e = 1.0f + 256.0f * a * a;
    float p = 1.0f;
    for (int s = 0; s < 16; ++s) p += e;
    return 3.2998314f * std::sqrt(p / 4096.0f);
}

// A limiter that holds a constant block at `target` x its level (ceiling
// scale 1, no soft knee, full channel link), run until it settles.
AlignedPtr<StftLimiter> settledOnDc(Lane& lane, float a, float target)
{
    AlignedPtr<StftLimiter> l = makeLimiter();
    const AnalysisTableSpec& spec = lane.geometry(4096, 2048, 44100.0f, false);
    l->options().ceilingScale[0] = l->options().ceilingScale[1] = 1.0f;
    l->options().softKnee = 0;
    l->options().ceiling[0] = l->options().ceiling[1] = target * dcLevel(a);
    std::vector<float> in = dcBlock(4096, a);
    std::vector<float> out(in.size());
    for (int b = 0; b < 30; ++b)
        limitBlock(*l, lane.work, spec, in.data(), in.data(), 0.0f, out.data(), 4096, 0);
    return l;
}

}  // namespace

TEST(StftLimiter, KernelByStrengthAndVariant)
{
    Lane lane;
    const AlignedPtr<StftLimiter> settled = settledOnDc(lane, 1000.0f, 0.25f);
    ASSERT_NEAR(settled->readouts().gainState[0], 0.25f, 1e-6f);
    const auto recip = [](float g, float x) { return 1.0f / ((1.0f - x) / g + x); };
    const auto linear = [](float g, float x) { return g * (1.0f - x) + x; };
    struct Case {
        float x;
        int32_t variant;
        float gain;
    };
    const float t = StftLimiter::kMixThreshold;
    const Case cases[] = {
        {0.0f, 1, 0.25f},           {0.001f, 1, 0.25f}, {t, 1, recip(0.25f, t)}, {t, 0, linear(0.25f, t)},
        {t, 256, linear(0.25f, t)}, {0.5f, 1, 0.4f},    {0.5f, 0, 0.625f},       {0.5f, 0x301, 0.4f},
    };
    const AnalysisTableSpec& spec = lane.geometry(4096, 2048, 44100.0f, false);
    const std::vector<float> in = dcBlock(4096, 1000.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " variant " << c.variant);
        AlignedPtr<StftLimiter> l = makeAligned<StftLimiter>(*settled);
        std::vector<float> out(in.size(), 0.0f);
        limitBlock(*l, lane.work, spec, in.data(), in.data(), c.x, out.data(), 4096, c.variant);
        for (size_t i = 0; i < out.size(); i += 97) ASSERT_NEAR(out[i] / 1000.0f, c.gain, 2e-6f) << i;
        EXPECT_NEAR(l->readouts().peakAppliedGain[0], c.gain, 2e-6f);
    }
}

TEST(StftLimiter, SoftKneeShapesTheTarget)
{
    Lane lane;
    struct Case {
        float target;
        uint8_t knee;
        float settled;
    };
    const Case cases[] = {{1.0f, 1, 0.75f}, {0.5f, 1, 0.4375f}, {2.0f, 1, 1.0f}, {0.5f, 0, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << c.target << " knee " << int(c.knee));
        AlignedPtr<StftLimiter> l = makeLimiter();
        const AnalysisTableSpec& spec = lane.geometry(4096, 2048, 44100.0f, false);
        l->options().ceilingScale[0] = l->options().ceilingScale[1] = 1.0f;
        l->options().softKnee = c.knee;
        l->options().ceiling[0] = l->options().ceiling[1] = c.target * dcLevel(1000.0f);
        const std::vector<float> in = dcBlock(4096, 1000.0f);
        for (int b = 0; b < 30; ++b)
            limitBlock(*l, lane.work, spec, in.data(), nullptr, 0.0f, nullptr, 4096, 0);
        EXPECT_NEAR(l->readouts().gainState[0], c.settled, 1e-5f);
        EXPECT_NEAR(l->readouts().gainState[1], c.settled, 1e-5f);
    }
}

TEST(StftLimiter, ToleranceAndPercentScaleSetTheCeilingAndHold)
{
    Lane lane;
    struct Case {
        float toleranceDb;
        uint8_t scaled;
        float ceiling;
        float hold;
    };
    const Case cases[] = {
        {0.0f, 0, 32767.0f, 1.0f},  {0.0173f, 0, 32767.0f, 1.0f},
        {-6.0f, 0, 32767.0f, 1.0f}, {6.0f, 0, 32767.0f / 1.41254f, 1.99526f},
        {0.0f, 1, 327.67f, 1.0f},
    };
    const AnalysisTableSpec& spec = lane.geometry(4096, 2048, 44100.0f, false);
    const std::vector<float> in = dcBlock(4096, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toleranceDb);
        AlignedPtr<StftLimiter> l = makeLimiter();
        l->options().toleranceDb = c.toleranceDb;
        l->options().scaledMode = c.scaled;
        limitBlock(*l, lane.work, spec, in.data(), nullptr, 0.0f, nullptr, 4096, 0);
        EXPECT_NEAR(LimiterState::effectiveCeiling(*l)[0], c.ceiling, c.ceiling * 2e-6f);
        EXPECT_NEAR(LimiterState::effectiveCeiling(*l)[1], c.ceiling, c.ceiling * 2e-6f);
        EXPECT_NEAR(LimiterState::hysteresis(*l), c.hold, 2e-5f);
        EXPECT_EQ(LimiterState::outputScale(*l), c.scaled ? 100.0f : 1.0f);
        EXPECT_EQ(LimiterState::outputCap(*l), c.scaled ? 0.01f : 1.0f);
    }
}

// Frame lengths against block geometries: the ceiling factor, the number of
// kernel calls, and (in sub-frame mode) the state the block leaves: the one
// before the first sub-frame at or after L - O - 127.
TEST(StftLimiter, SubFramesCeilingFactorAndRollBack)
{
    Lane lane;
    struct Case {
        int32_t length;
        int32_t overlap;
        int32_t frameLength;
        float factor;
        int32_t calls;
        int32_t restoredAfterRow;  // -1: whole block, no roll-back
    };
    const Case cases[] = {
        {2048, 1024, 512, 1.29f, 7, 3},    // T = 897: saved before the frame at 1,024 (row 4)
        {4096, 2048, 1024, 1.135f, 7, 3},  // T = 1,921: saved before the frame at 2,048
        {4096, 2048, 2048, 1.13f, 3, 1},
        {4096, 2048, 512, 1.295f, 15, 7},
        {2048, 1024, 1024, 1.19f, 3, 1},
        {1024, 512, 512, 1.29f, 3, 1},
        {3072, 1536, 512, 1.0f, 11, 5},  // no factor for L = 3,072
        {1024, 512, 1024, 1.0f, 1, -1},
        {2048, 1024, 2048, 1.0f, 1, -1},
        {4096, 2048, 16384, 1.0f, 1, -1},
        // A stored value outside 512, 1,024, 2,048 and L or more: whole block.
        {4096, 2048, 0, 1.0f, 1, -1},
        {4096, 2048, -1, 1.0f, 1, -1},
        {4096, 2048, 100, 1.0f, 1, -1},
        {4096, 2048, 3000, 1.0f, 1, -1},
        {4096, 2048, 256, 1.0f, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << "/" << c.frameLength);
        const AnalysisTableSpec& spec = lane.geometry(c.length, c.overlap);
        const std::vector<float> signal = moduletest::stereoNoise(c.length, 20000.0f, 7);
        std::vector<float> in(2 * static_cast<size_t>(c.length));
        Framing(spec, signal).pairs(0, in.data());
        std::vector<float> out(in.size(), 0.0f);
        AlignedPtr<StftLimiter> l = makeLimiter();
        l->options().frameLength = c.frameLength;
        l->options().ceiling[0] = l->options().ceiling[1] = 2000.0f;
        limitBlock(*l, lane.work, spec, in.data(), in.data(), 0.0f, out.data(), c.length, 0);
        EXPECT_NEAR(LimiterState::effectiveCeiling(*l)[0], 2000.0f * c.factor, 0.01f);
        EXPECT_EQ(l->readouts().frameCounter, 2 * c.calls);
        for (int32_t r = 0; r < StftLimiter::kRows; ++r)
            EXPECT_EQ(l->readouts().rowGainState[r][0] != 0.0f, r < c.calls) << r;
        if (c.restoredAfterRow >= 0) {
            EXPECT_EQ(l->readouts().gainState[0], l->readouts().rowGainState[c.restoredAfterRow][0]);
            EXPECT_EQ(l->readouts().gainState[1], l->readouts().rowGainState[c.restoredAfterRow][1]);
            EXPECT_NE(l->readouts().gainState[0], l->readouts().rowGainState[c.calls - 1][0]);
        } else {
            EXPECT_EQ(l->readouts().gainState[0], l->readouts().rowGainState[0][0]);
        }
        for (float v : out) ASSERT_TRUE(std::isfinite(v));
    }
}

// Three limiters with different settings, states and signals run side by
// side leave outputs, states, row records and meters exactly as each one's
// own process() does, block after block, whole-block and in sub-frames
// (with the roll-back), releasing and attacking in turn.
TEST(StftLimiter, SideBySideIsEachOnItsOwn)
{
    Lane lane;
    constexpr int32_t kLength = 4096;
    const AnalysisTableSpec& spec = lane.geometry(kLength, 2048);
    auto configure = [](StftLimiter& l, int32_t i, int32_t frameLength) {
        l.options().frameLength = frameLength;
        l.options().ceiling[0] = l.options().ceiling[1] = 3000.0f + 2000.0f * i;
        l.options().releaseRate = i == 1 ? 2e-4f : 3e-5f;
        l.options().releaseGrowth = i == 2 ? 1e-4f : 0.0f;
        l.options().releaseToTarget = i != 1;
        l.options().slowRelease = i != 2;
        l.options().scaledMode = i == 0;
        l.options().stereoLink = i == 1;
    };
    // Each limiter's mix (strength, variant): all hard, all linear, all
    // reciprocal, and kernels that differ (each then runs on its own).
    struct Mix {
        float x[3];
        int32_t variant[3];
    };
    const Mix mixes[] = {{{0.0f, 0.0f, 0.0f}, {0, 0, 0}},
                         {{0.3f, 0.3f, 0.1f}, {0, 0, 0}},
                         {{0.3f, 0.5f, 0.3f}, {1, 1, 1}},
                         {{0.0f, 0.3f, 0.0f}, {0, 1, 0}}};
    for (const Mix& mix : mixes) {
        for (int32_t frameLength : {StftLimiter::kWholeBlock, 1024, 512}) {
            SCOPED_TRACE(testing::Message()
                         << "frame " << frameLength << " mix " << mix.x[1] << "/" << mix.variant[1]);
            AlignedPtr<StftLimiter> alone[3];
            AlignedPtr<StftLimiter> together[3];
            for (int32_t i = 0; i < 3; ++i) {
                alone[i] = makeLimiter();
                together[i] = makeLimiter();
                configure(*alone[i], i, frameLength);
                configure(*together[i], i, frameLength);
            }
            for (int32_t b = 0; b < 12; ++b) {
                std::vector<float> in[3];
                std::vector<float> aloneOut[3];
                std::vector<float> togetherOut[3];
                StftLimiter* group[3];
                const float* detection[3];
                float* destination[3];
                for (int32_t i = 0; i < 3; ++i) {
                    // Loud and quiet blocks in turn, a different pattern for each.
                    const float level = (b + i) % 3 == 0 ? 30000.0f : 1500.0f;
                    const std::vector<float> signal = moduletest::stereoNoise(kLength, level, 11 * b + i);
                    in[i].resize(2 * kLength);
                    Framing(spec, signal).pairs(0, in[i].data());
                    aloneOut[i].assign(in[i].size(), 0.0f);
                    togetherOut[i].assign(in[i].size(), 0.0f);
                    limitBlock(*alone[i], lane.work, spec, in[i].data(), in[i].data(), mix.x[i],
                               aloneOut[i].data(), kLength, mix.variant[i]);
                    together[i]->setMix(mix.x[i], mix.variant[i]);
                    group[i] = together[i].get();
                    detection[i] = in[i].data();
                    destination[i] = togetherOut[i].data();
                }
                StftLimiter::processSideBySide(group, 3, lane.work, spec, detection, detection, destination,
                                               kLength);
                for (int32_t i = 0; i < 3; ++i) {
                    SCOPED_TRACE(testing::Message() << "block " << b << " limiter " << i);
                    ASSERT_EQ(
                        std::memcmp(aloneOut[i].data(), togetherOut[i].data(), sizeof(float) * 2 * kLength),
                        0);
                    const StftLimiter& x = *alone[i];
                    const StftLimiter& y = *together[i];
                    ASSERT_EQ(std::memcmp(x.readouts().gainState, y.readouts().gainState,
                                          sizeof x.readouts().gainState),
                              0);
                    ASSERT_EQ(std::memcmp(x.readouts().slowGainState, y.readouts().slowGainState,
                                          sizeof x.readouts().slowGainState),
                              0);
                    ASSERT_EQ(std::memcmp(LimiterState::releaseProgress(x), LimiterState::releaseProgress(y),
                                          sizeof LimiterState::releaseProgress(x)),
                              0);
                    ASSERT_EQ(std::memcmp(x.readouts().rowOutputGain, y.readouts().rowOutputGain,
                                          sizeof x.readouts().rowOutputGain),
                              0);
                    ASSERT_EQ(std::memcmp(x.readouts().peakAppliedGain, y.readouts().peakAppliedGain,
                                          sizeof x.readouts().peakAppliedGain),
                              0);
                }
            }
            // The signals moved the states both ways.
            EXPECT_LT(alone[0]->readouts().gainState[0], 1.0f);
        }
    }
}

// The releases run side by side (one to four vectors, step counts apart
// and together) give each lane's serial steps bit for bit: progress rising
// into 1 and held there, from 1 at the start, increments of 0, negative
// and not a number, growth 0 and not, and a rate that is not finite.
TEST(StftLimiter, ReleasesSideBySideAreTheSerialSteps)
{
    using Release = LimiterState::Release;
    struct Lane {
        float u, r, progress, increment, aim;
    };
    struct Case {
        int32_t steps;
        float rate, growth;
        Lane lanes[2];
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {2048, 0.0003f, 0.0f, {{0.25f, 0.5f, 0.2f, 0.0006f, 1.0f}, {0.5f, 0.5f, 0.999f, 0.0006f, 1.0f}}},
        {2048, 0.0003f, 0.0f, {{0.3f, 0.3f, 1.0f, 0.0f, 1.0f}, {0.9f, 0.9f, 1.0f, 0.001f, 0.6f}}},
        {2048, 0.0003f, 0.0f, {{0.3f, 0.3f, 0.4f, 0.0f, 1.0f}, {1.0f, 1.0f, 1.0f, 0.0f, 1.0f}}},
        {2048, 0.0003f, 0.002f, {{0.3f, 0.3f, 0.9f, 0.001f, 1.0f}, {0.7f, 0.7f, 1.0f, 0.0f, 1.0f}}},
        {2048, 0.0003f, 0.0f, {{0.3f, 0.3f, 1.0f, -1e-5f, 1.0f}, {0.7f, 0.7f, 1.0f, nan, 1.0f}}},
        {9, 0.01f, 0.0f, {{0.3f, 0.3f, 1.0f, 0.0f, 1.0f}, {0.7f, 0.7f, 0.995f, 0.001f, 1.0f}}},
        {8, 0.01f, 0.0f, {{0.3f, 0.3f, 1.0f, 0.0f, 1.0f}, {0.7f, 0.7f, 1.0f, 0.0f, 1.0f}}},
        {1, 0.01f, 0.0f, {{0.3f, 0.3f, 1.0f, 0.0f, 1.0f}, {0.7f, 0.7f, 1.0f, 0.0f, 1.0f}}},
        {100, inf, 0.0f, {{0.3f, 0.3f, 1.0f, 0.0f, 1.0f}, {0.7f, 0.7f, 0.5f, 0.01f, 1.0f}}},
        {100, 0.002f, 0.01f, {{0.3f, 0.3f, 1.0f, 0.0f, 1.0f}, {0.7f, 0.7f, 0.5f, 0.01f, 1.0f}}},
    };
    // Every case alone, and runs of up to eight cases together (step
    // counts mixed, so they go in groups of one count).
    for (int32_t first = 0; first < static_cast<int32_t>(std::size(cases)); ++first) {
        for (int32_t together : {1, 4, 8}) {
            std::vector<Release> releases;
            for (int32_t c = first; c < first + together && c < static_cast<int32_t>(std::size(cases)); ++c) {
                const Case& k = cases[c];
                Release x;
                x.needed = true;
                x.steps = k.steps;
                x.rate = k.rate;
                x.growth = k.growth;
                for (int ch = 0; ch < 2; ++ch) {
                    x.u[ch] = k.lanes[ch].u;
                    x.r[ch] = k.lanes[ch].r;
                    x.progress[ch] = k.lanes[ch].progress;
                    x.increment[ch] = k.lanes[ch].increment;
                    x.aim[ch] = k.lanes[ch].aim;
                }
                releases.push_back(x);
            }
            std::vector<Release*> pointers;
            for (Release& x : releases) pointers.push_back(&x);
            LimiterState::runReleases(pointers.data(), static_cast<int32_t>(pointers.size()));
            for (size_t n = 0; n < releases.size(); ++n) {
                const Case& k = cases[first + n];
                for (int ch = 0; ch < 2; ++ch) {
                    SCOPED_TRACE(testing::Message()
                                 << "case " << first + n << " of " << together << " channel " << ch);
                    float u = k.lanes[ch].u, r = k.lanes[ch].r, p = k.lanes[ch].progress;
                    for (int32_t i = 0; i < k.steps; ++i) {
                        const float sum = p + k.lanes[ch].increment;
                        p = sum < 1.0f ? sum : 1.0f;
                        const float kappa = k.rate * p;
                        u = (1.0f - kappa) * u + kappa * k.lanes[ch].aim;
                        r = r * (1.0f + kappa * k.growth);
                    }
                    EXPECT_EQ(std::bit_cast<uint32_t>(releases[n].u[ch]), std::bit_cast<uint32_t>(u));
                    EXPECT_EQ(std::bit_cast<uint32_t>(releases[n].r[ch]), std::bit_cast<uint32_t>(r));
                    EXPECT_EQ(std::bit_cast<uint32_t>(releases[n].progress[ch]), std::bit_cast<uint32_t>(p));
                }
            }
        }
    }
}

TEST(StftLimiter, SpeedsFollowRateAndOverlap)
{
    Lane lane;
    struct Case {
        int32_t length;
        int32_t overlap;
        float rate;
        float factor;
    };
    const Case cases[] = {
        {4096, 2048, 48000.0f, 0.91875f}, {4096, 3072, 44100.0f, 0.5f}, {1024, 512, 44100.0f, 1.0f}};
    for (const Case& c : cases) {
        AlignedPtr<StftLimiter> l = makeLimiter();
        const AnalysisTableSpec& spec = lane.geometry(c.length, c.overlap, c.rate);
        const std::vector<float> in = dcBlock(c.length, 0.0f);
        limitBlock(*l, lane.work, spec, in.data(), nullptr, 0.0f, nullptr, c.length, 0);
        EXPECT_NEAR(LimiterState::frameRelease(*l), 0.00015f * c.factor, 1e-10f);
        EXPECT_NEAR(LimiterState::frameAttack(*l), 0.015f * c.factor, 1e-8f);
        EXPECT_NEAR(LimiterState::overlapFactor(*l), 1.0f - 2.0f * c.overlap / c.length, 1e-7f);
        EXPECT_EQ(l->sampleRate(), c.rate);
    }
}

// Runaway state values are repaired when a block starts; slowMix, which no
// kernel touches without the slow release, shows the rule exactly.
TEST(StftLimiter, RunawayStatesRestart)
{
    Lane lane;
    struct Case {
        float value;
        float repaired;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{nan, 1.0f},           {5e27f, 1.0f},        {-4e27f, 1.0f}, {INFINITY, 1.0f},
                          {-3.95e27f, -3.9e27f}, {-3.9e27f, -3.9e27f}, {0.25f, 0.25f}};
    const AnalysisTableSpec& spec = lane.geometry(1024, 512, 44100.0f, false);
    const std::vector<float> silence = dcBlock(1024, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        AlignedPtr<StftLimiter> l = makeLimiter();
        LimiterState::slowMix(*l)[1] = c.value;
        LimiterState::readouts(*l).gainState[0] = c.value;
        LimiterState::readouts(*l).outputGain[1] = c.value;
        std::vector<float> out(silence.size(), 5.0f);
        limitBlock(*l, lane.work, spec, silence.data(), silence.data(), 0.0f, out.data(), 1024, 0);
        EXPECT_EQ(LimiterState::slowMix(*l)[1], c.repaired);
        EXPECT_TRUE(std::isfinite(l->readouts().gainState[0]));
        if (c.repaired == 1.0f) {
            EXPECT_EQ(l->readouts().gainState[0], 1.0f);  // silence keeps a restarted state at 1
        }
        for (float v : out) ASSERT_EQ(v, 0.0f);
    }
}

TEST(StftLimiter, SegmentEnergiesOfSilenceAndShortBlocks)
{
    Lane lane;
    {
        AlignedPtr<StftLimiter> l = makeLimiter();
        const AnalysisTableSpec& spec = lane.geometry(4096, 2048);
        const std::vector<float> silence = dcBlock(4096, 0.0f);
        l->measure(spec, silence.data(), 4096);
        for (auto& e : LimiterState::blockSegmentEnergy(*l)) {
            EXPECT_EQ(e[0], 1.0f);
            EXPECT_EQ(e[1], 1.0f);
        }
        l->options().midSideAnalysis = 1;
        l->measure(spec, silence.data(), 4096);
        for (auto& e : LimiterState::blockSegmentEnergy(*l)) {
            EXPECT_EQ(e[0], 0.0f);
            EXPECT_EQ(e[1], 0.0f);
        }
    }
    {
        AlignedPtr<StftLimiter> l = makeLimiter();
        const AnalysisTableSpec& spec = lane.geometry(1024, 512, 44100.0f, false);
        const std::vector<float> loud = dcBlock(1024, 100.0f);
        l->measure(spec, loud.data(), 1024);
        for (int s = 0; s < 16; ++s) {
            const float want = s < 4 ? 1.0f + 256.0f * 10000.0f : 1.0f;
            EXPECT_EQ(LimiterState::blockSegmentEnergy(*l)[s][0], want) << s;
            EXPECT_EQ(LimiterState::blockSegmentEnergy(*l)[s][1], want) << s;
        }
    }
}

TEST(StftLimiter, MatrixAndMidSideDetection)
{
    Lane lane;
    const AnalysisTableSpec& spec = lane.geometry(256, 128, 44100.0f, false);
    std::vector<float> in(512);
    for (int k = 0; k < 256; ++k) {
        in[2 * k] = 3.0f;
        in[2 * k + 1] = 1.0f;
    }
    const float e0 = 1.0f + 256.0f * 9.0f;
    const float e1 = 1.0f + 256.0f * 1.0f;
    const float mid = 2.0f, side = 2.0f * 0.35355338f;
    struct Case {
        uint8_t matrix, byMax, mpx;
        float left, right;
    };
    const Case cases[] = {
        {1, 1, 0, e0, std::max(e1, 0.1f * e0)},
        {1, 0, 0, e0, e1 + 0.1f * e0},
        {1, 1, 1, e0, std::max(e1, 0.1f * e0)},  // matrix wins over the MPX flags
        {0, 1, 1, 256.0f * (mid * mid + side * side), 256.0f * (mid * mid + side * side)},
    };
    for (const Case& c : cases) {
        AlignedPtr<StftLimiter> l = makeLimiter();
        l->options().crossChannel = c.matrix;
        l->options().crossChannelMax = c.byMax;
        l->options().midSideLimit = c.mpx;
        l->measure(spec, in.data(), 256);
        EXPECT_NEAR(LimiterState::blockSegmentEnergy(*l)[0][0], c.left, c.left * 1e-6f);
        EXPECT_NEAR(LimiterState::blockSegmentEnergy(*l)[0][1], c.right, c.right * 1e-6f);
    }
}

// With more than two blocks overlapping, MPX detection measures only the
// positions below O: a frame that starts at or beyond O measures nothing.
TEST(StftLimiter, MidSideDetectionWithHeavyOverlap)
{
    Lane lane;
    const AnalysisTableSpec& spec = lane.geometry(1024, 768);
    const std::vector<float> loud = dcBlock(1024, 5000.0f);
    AlignedPtr<StftLimiter> l = makeLimiter();
    l->options().midSideAnalysis = 1;
    l->measure(spec, loud.data(), 1024);
    EXPECT_GT(LimiterState::blockSegmentEnergy(*l)[2][0], 0.0f);
    EXPECT_EQ(LimiterState::blockSegmentEnergy(*l)[3][0], 0.0f);
    EXPECT_EQ(LimiterState::blockSegmentEnergy(*l)[3][1], 0.0f);
}

// MPX detection with light framing (or none) takes each segment's mid and
// side power in float, position by position in ascending order, with the
// estimate's tail carried from block to block: the limiter's energies are
// those sums bit for bit, in every segment, whichever side of O it lies.
TEST(StftLimiter, MidSideEnergiesAreTheSumsInPositionOrder)
{
    Lane lane;
    struct Case {
        int32_t length, overlap;
        bool tables;
    };
    for (const Case& c : {Case{4096, 2048, true}, Case{4096, 1024, true}, Case{4096, 2048, false},
                          Case{2048, 1024, true}, Case{4096, 1536, true}}) {
        SCOPED_TRACE(testing::Message() << c.length << "/" << c.overlap << (c.tables ? "" : " plain"));
        const AnalysisTableSpec& spec = lane.geometry(c.length, c.overlap, 44100.0f, c.tables);
        const float* z = c.tables ? spec.tables->analysisRatio : nullptr;
        const float* inverse = c.tables ? spec.tables->reciprocal : nullptr;
        const int32_t hop = c.length - c.overlap;
        AlignedPtr<StftLimiter> l = makeLimiter();
        l->options().midSideAnalysis = 1;
        std::vector<float> tail(2 * static_cast<size_t>(c.length) + 2 * static_cast<size_t>(hop), 0.0f);
        for (unsigned b = 0; b < 4; ++b) {
            const std::vector<float> in = moduletest::stereoNoise(c.length, 9000.0f, 11 + b);
            l->measure(spec, in.data(), c.length);
            for (int32_t s = 0; s < 16 && 256 * (s + 1) <= c.length; ++s) {
                float e = 0.0f;
                for (int32_t k = 256 * s; k < 256 * (s + 1); ++k) {
                    float y[2];
                    for (int ch = 0; ch < 2; ++ch) {
                        const float x = in[2 * k + ch];
                        if (!z) {
                            y[ch] = x;
                        } else if (k < c.overlap) {
                            y[ch] = z[k] * x + tail[2 * (hop + k) + ch];
                        } else {
                            tail[2 * k + ch] = z[k] * x;
                            y[ch] = inverse[k] * x;
                        }
                    }
                    const float mid = (y[0] + y[1]) * 0.5f;
                    const float side = (y[0] - y[1]) * 0.35355338f;
                    e += mid * mid + side * side;
                }
                EXPECT_EQ(LimiterState::blockSegmentEnergy(*l)[s][0], e) << "block " << b << " segment " << s;
                EXPECT_EQ(LimiterState::blockSegmentEnergy(*l)[s][1], e) << "block " << b << " segment " << s;
            }
        }
    }
}

// Below O the segment energies are 1 + the energy of the overlap-add of the
// blocks (U and Z of the real tables, and N with more than two blocks),
// computed here sample by sample in double precision.
TEST(StftLimiter, DetectionEstimateIsTheOverlapAdd)
{
    Lane lane;
    struct Case {
        int32_t length;
        int32_t overlap;
    };
    for (const Case& c : {Case{4096, 2048}, Case{4096, 1024}, Case{2048, 1536}, Case{4096, 3072}}) {
        SCOPED_TRACE(testing::Message() << c.length << "/" << c.overlap);
        const AnalysisTableSpec& spec = lane.geometry(c.length, c.overlap);
        const int32_t hop = c.length - c.overlap;
        const int32_t blocks = 6;
        const std::vector<float> signal = moduletest::stereoNoise(c.length + hop * blocks, 12000.0f, 3);
        Framing framing(spec, signal);
        AlignedPtr<StftLimiter> l = makeLimiter();
        std::vector<float> in(2 * static_cast<size_t>(c.length));
        for (int32_t b = 0; b < blocks; ++b) {
            framing.pairs(b, in.data());
            l->measure(spec, in.data(), c.length);
            if (b < 4) continue;
            for (int32_t s = 0; (s + 1) * 256 <= c.overlap; ++s) {
                double e[2] = {1.0, 1.0};
                for (int32_t k = 256 * s; k < 256 * (s + 1); ++k) {
                    for (int ch = 0; ch < 2; ++ch) {
                        double y = 0.0;
                        for (int32_t j = 0; j <= b && k + j * hop < c.length; ++j) {
                            const int32_t at = k + j * hop;
                            const int64_t t = static_cast<int64_t>(b) * hop + k;
                            y += static_cast<double>(framing.z(at)) * framing.u(at) * signal[2 * t + ch];
                        }
                        if (spec.overlapsHalf) y *= spec.tables->tailInverseSoft[k];
                        e[ch] += y * y;
                    }
                }
                EXPECT_NEAR(LimiterState::blockSegmentEnergy(*l)[s][0], e[0], e[0] * 1e-4)
                    << "block " << b << " segment " << s;
                EXPECT_NEAR(LimiterState::blockSegmentEnergy(*l)[s][1], e[1], e[1] * 1e-4)
                    << "block " << b << " segment " << s;
            }
        }
    }
}

// The sub-frame normalisers follow L and O: n / W per segment, W summing 1
// up to L - O and (U C)^2 beyond.
TEST(StftLimiter, FrameNormalisersFollowTheOverlap)
{
    Lane lane;
    AlignedPtr<StftLimiter> l = makeLimiter();
    l->options().frameLength = 1024;
    const std::vector<float> silence = dcBlock(4096, 0.0f);
    for (int32_t overlap : {2048, 2048, 1024, 3072}) {
        SCOPED_TRACE(overlap);
        const AnalysisTableSpec& spec = lane.geometry(4096, overlap);
        limitBlock(*l, lane.work, spec, silence.data(), nullptr, 0.0f, nullptr, 4096, 0);
        EXPECT_EQ(LimiterState::normCacheLength(*l), 4096);
        EXPECT_EQ(LimiterState::normCacheOverlap(*l), overlap);
        for (int32_t s = 0; s < 16; ++s) {
            double w = 0.0;
            for (int32_t k = 256 * s; k < 256 * (s + 1); ++k) {
                const double uc = static_cast<double>(lane.tables->synthesisWindow[k]) *
                                  lane.tables->reciprocal[k];
                w += k <= 4096 - overlap ? 1.0 : uc * uc;
            }
            EXPECT_NEAR(LimiterState::frameNorm(*l)[s], 256.0 / w, 256.0 / w * 1e-5) << s;
        }
    }
}

TEST(StftLimiter, NullOutputAdvancesTheStateOnly)
{
    Lane lane;
    const AnalysisTableSpec& spec = lane.geometry(4096, 2048, 44100.0f, false);
    const std::vector<float> loud = dcBlock(4096, 20000.0f);
    AlignedPtr<StftLimiter> l = makeLimiter();
    l->options().ceiling[0] = l->options().ceiling[1] = 1000.0f;
    LimiterState::readouts(*l).peakAppliedGain[0] = 7.0f;
    LimiterState::readouts(*l).appliedGain[1] = 3.0f;
    limitBlock(*l, lane.work, spec, loud.data(), nullptr, 0.0f, nullptr, 4096, 0);
    EXPECT_LT(l->readouts().gainState[0], 0.5f);
    EXPECT_GT(l->readouts().rowGainState[0][0], 0.0f);
    EXPECT_EQ(l->readouts().frameCounter, 2);
    EXPECT_GT(l->readouts().peakOverload[0], 1.0f);
    EXPECT_EQ(l->readouts().peakAppliedGain[0], 7.0f);
    EXPECT_EQ(l->readouts().appliedGain[1], 3.0f);
    EXPECT_EQ(l->readouts().levelRatioMin[0], 1.0f);
}

// A steady sine whose level estimate is twice the ceiling settles at gain
// 0.5, in whole blocks and in sub-frames, through the real framing.
TEST(StftLimiter, LevelTwiceTheCeilingSettlesAtHalfGain)
{
    Lane lane;
    for (int32_t frameLength : {16384, 1024}) {
        SCOPED_TRACE(frameLength);
        const AnalysisTableSpec& spec = lane.geometry(4096, 2048);
        const std::vector<float> signal = moduletest::stereoSine(4096 + 2048 * 40, 10000.0f, 441.0f);
        Framing framing(spec, signal);
        AlignedPtr<StftLimiter> l = makeLimiter();
        l->options().frameLength = frameLength;
        l->options().ceilingScale[0] = l->options().ceilingScale[1] = 1.0f;
        l->options().softKnee = 0;
        l->options().channelLink = 1.0f;
        std::vector<float> in(2 * 4096);
        std::vector<float> out(in.size());
        // The level estimate of the steady signal, from a limiter that only measures.
        AlignedPtr<StftLimiter> probe = makeAligned<StftLimiter>(*l);
        for (int32_t b = 0; b < 4; ++b) {
            framing.pairs(b, in.data());
            limitBlock(*probe, lane.work, spec, in.data(), nullptr, 0.0f, nullptr, 4096, 0);
        }
        const float factor = StftLimiter::frameCeilingFactor(4096, frameLength);
        for (int ch = 0; ch < 2; ++ch)
            l->options().ceiling[ch] = 0.5f * LimiterState::lastLevel(*probe)[ch] / factor;
        for (int32_t b = 0; b < framing.blocks(); ++b) {
            framing.pairs(b, in.data());
            limitBlock(*l, lane.work, spec, in.data(), in.data(), 0.0f, out.data(), 4096, 0);
        }
        EXPECT_NEAR(l->readouts().gainState[0], 0.5f, 0.005f);
        EXPECT_NEAR(l->readouts().gainState[1], 0.5f, 0.005f);
        EXPECT_NEAR(l->readouts().appliedGain[0], 0.5f, 0.005f);
        for (int32_t k = 0; k < 4096; k += 101) {
            if (std::fabs(in[2 * k]) > 100.0f) {
                ASSERT_NEAR(out[2 * k] / in[2 * k], 0.5f, 0.005f) << k;
            }
        }
    }
}

TEST(StftLimiter, ResetRestoresTheDefaults)
{
    Lane lane;
    AlignedPtr<StftLimiter> l = makeLimiter();
    const AnalysisTableSpec& spec = lane.geometry(4096, 2048);
    const std::vector<float> loud = dcBlock(4096, 20000.0f);
    l->options().ceiling[0] = 10.0f;
    l->options().scaledMode = 1;
    l->options().frameLength = 1024;
    l->imports().rowLink[3] = &l->readouts().rowSegmentRatio[0];
    limitBlock(*l, lane.work, spec, loud.data(), nullptr, 0.0f, nullptr, 4096, 0);
    l->reset();
    AlignedPtr<StftLimiter> fresh = makeLimiter();
    EXPECT_EQ(l->options().ceiling[0], 32767.0f);
    EXPECT_EQ(l->options().scaledMode, 0);
    EXPECT_EQ(l->options().frameLength, 16384);
    EXPECT_EQ(l->imports().rowLink[3], nullptr);
    EXPECT_EQ(l->readouts().gainState[0], 1.0f);
    EXPECT_EQ(l->readouts().rowGainState[0][0], 0.0f);
    EXPECT_EQ(l->imports().rowLinkGain[5][1], 1.0f);
    EXPECT_EQ(
        0, std::memcmp(LimiterState::rearm(*l), LimiterState::rearm(*fresh), sizeof LimiterState::rearm(*l)));
    EXPECT_EQ(0, std::memcmp(LimiterState::analysisBuffer(*l), LimiterState::analysisBuffer(*fresh),
                             sizeof LimiterState::analysisBuffer(*l)));
    EXPECT_EQ(LimiterState::normCacheLength(*l), 4096);  // the normaliser cache stays
}

// With a source of ones the output is the applied gain itself: the meters of
// a whole-block frame are then the largest output, the last output and,
// when nothing holds the gain, the ratio of two equal sums. A sub-frame's
// peak also counts the gains of its faded first half, which the output
// does not show: there the peak is at least the largest output after it.
// Lengths that are and are not a multiple of four, whole blocks and
// sub-frames of 512 (whose output ramp still falls at the frame's end),
// linked and unlinked channels, with and without the hold, the hard and the
// linear knee, over blocks that attack and release.
TEST(StftLimiter, MetersAreThoseOfTheAppliedGains)
{
    struct Case {
        int32_t count;
        int32_t frameLength;
        uint8_t stereoLink;
        float toleranceDb;
        float mix;
    };
    const Case cases[] = {
        {4096, 16384, 1, 0.0f, 0.0f}, {4093, 16384, 1, 0.0f, 0.0f}, {4090, 16384, 0, 0.0f, 0.3f},
        {4096, 16384, 0, 3.0f, 0.0f}, {4091, 16384, 1, 3.0f, 0.3f}, {1023, 16384, 1, 0.0f, 0.0f},
        {4096, 512, 1, 0.0f, 0.0f},   {4096, 512, 0, 0.0f, 0.3f},   {2048, 512, 1, 3.0f, 0.0f},
    };
    Lane lane;
    const AnalysisTableSpec& spec = lane.geometry(4096, 2048, 44100.0f, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "count " << c.count << " frame " << c.frameLength << " link " << int{c.stereoLink}
                     << " tolerance " << c.toleranceDb << " mix " << c.mix);
        AlignedPtr<StftLimiter> l = makeLimiter();
        l->options().ceiling[0] = l->options().ceiling[1] = 3000.0f;
        l->options().frameLength = c.frameLength;
        l->options().stereoLink = c.stereoLink;
        l->options().toleranceDb = c.toleranceDb;
        l->options().releaseRate = 0.02f;
        const int32_t metered = c.frameLength < c.count ? c.count - c.frameLength / 2 : 0;
        const std::vector<float> ones = dcBlock(c.count, 1.0f);
        std::vector<float> detection(2 * static_cast<size_t>(c.count));
        std::vector<float> out(detection.size());
        for (int32_t b = 0; b < 12; ++b) {
            const float level = 3000.0f * static_cast<float>(1 + (b * 5) % 9);
            for (int32_t i = 0; i < c.count; ++i) {
                const float t = static_cast<float>(b * 2048 + i);
                detection[2 * i] = level * std::sin(0.031f * t);
                detection[2 * i + 1] = 0.5f * level * std::sin(0.017f * t + 1.0f);
            }
            limitBlock(*l, lane.work, spec, detection.data(), ones.data(), c.mix, out.data(), c.count, 0);
            const StftLimiterReadouts& r = l->readouts();
            for (int ch = 0; ch < 2; ++ch) {
                float most = 0.0f;
                for (int32_t i = metered; i < c.count; ++i) most = std::max(most, out[2 * i + ch]);
                if (metered == 0) {
                    EXPECT_EQ(r.peakAppliedGain[ch], most) << "block " << b << " channel " << ch;
                } else {
                    EXPECT_GE(r.peakAppliedGain[ch], most) << "block " << b << " channel " << ch;
                }
                EXPECT_EQ(r.appliedGain[ch], out[2 * (c.count - 1) + ch])
                    << "block " << b << " channel " << ch;
                if (c.toleranceDb == 0.0f) {
                    EXPECT_EQ(r.smoothingRatio[ch], 1.0f) << "block " << b;
                }
            }
        }
    }
}

// Gains out of the ordinary range (a NaN strength runs the linear knee with
// x NaN: every gain NaN): the smoothing ratio is still the ratio of the
// sums, NaN, not the 1 that ordinary gains give.
TEST(StftLimiter, SmoothingRatioOfNanGainsIsNan)
{
    Lane lane;
    const AnalysisTableSpec& spec = lane.geometry(4096, 2048, 44100.0f, false);
    AlignedPtr<StftLimiter> l = makeLimiter();
    const std::vector<float> in = dcBlock(4096, 1000.0f);
    std::vector<float> out(in.size());
    limitBlock(*l, lane.work, spec, in.data(), in.data(), std::numeric_limits<float>::quiet_NaN(), out.data(),
               4096, 0);
    ASSERT_TRUE(std::isnan(out[4000]));
    EXPECT_TRUE(std::isnan(l->readouts().smoothingRatio[0]));
    EXPECT_TRUE(std::isnan(l->readouts().smoothingRatio[1]));
}

}  // namespace velorin
