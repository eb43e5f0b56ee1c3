// The chain with recording stand-in modules: the block arithmetic of the
// chain itself (multiband mix, L/R effects, bass group, sample guard and
// clipper lane scaling), the mends for missing buffers, and the display taps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ChainStagesFixture.h"
#include "StageTestSupport.h"
#include "chain/MainChain.h"
#include "clipping/AdvancedClipper.h"
#include "core/AssertLog.h"
#include "dsp/AnalysisTables.h"
#include "dsp/DisplayRing.h"
#include "dsp/DisplayRingState.h"
#include "dsp/PhaseRotator.h"
#include "dynamics/BandEngine.h"
#include "dynamics/MultibandDynamics.h"
#include "modules/fftdynamics/NoiseGate.h"
#include "modules/fftdynamics/OldMultiband.h"
#include "modules/fftdynamics/WidebandCompressor.h"
#include "modules/input/FmHissRemover.h"
#include "modules/phase/LowLatencyPhaseRotator.h"
#include "modules/phase/PhaseDelay.h"
#include "modules/restoration/Bandpass.h"
#include "modules/restoration/FftEqualizer.h"
#include "modules/spectral/FftStereoProcessor.h"
#include "modules/spectral/StftLimiterModule.h"
#include "modules/stages/Agc.h"
#include "modules/stages/BassAgc.h"
#include "modules/stages/FinalLimiter.h"
#include "modules/stages/HardLimiter.h"
#include "modules/stages/LimiterStage.h"
#include "modules/stages/PreemphasisLimiter.h"
#include "modules/stereo/HighsExciter.h"
#include "modules/stereo/ReverbProtection.h"
#include "modules/stereo/StereoDelay.h"
#include "modules/stereo/StereoReverb.h"

namespace velorin {

using namespace stagetest;
using M = StageModule;

// ---------------------------------------------------------------------
// Multiband stages
// ---------------------------------------------------------------------

TEST_F(ChainStages, ParallelMultibandMix)
{
    h.chain->snapshot.multiband1On = 1;
    h.chain->snapshot.multiband2On = 1;
    h.chain->snapshot.multibandParallel = 1;
    recorder.act = [](const ModuleCall& c) {
        if (c.module == M::Multiband1) scaleCall(c, 2.0f);
        if (c.module == M::Multiband2) scaleCall(c, 3.0f);
    };
    const std::vector<float> in = h.testBlock();
    for (float m : {1.0f, 0.0f, 0.25f}) {
        SCOPED_TRACE(m);
        h.settings->multiband2.parallelMix = m;
        std::vector<float> b = run();
        for (int32_t ch = 0; ch < 2; ++ch)
            for (int32_t i = 0; i < h.length; ++i) {
                const float x = in[ch * kStride + i];
                ASSERT_FLOAT_EQ(b[ch * kStride + i], 3.0f * x * m + 2.0f * x * (1.0f - m));
            }
    }
    // Multiband 2 not running: the unprocessed input, Multiband 1's output dropped.
    h.chain->snapshot.multiband2On = 0;
    std::vector<float> b = run();
    EXPECT_EQ(0, std::memcmp(b.data(), in.data(), sizeof(float) * b.size()));
    // Serial: one after the other, Multiband 2 in EQ 3.
    h.chain->snapshot.multiband2On = 1;
    h.chain->snapshot.multibandParallel = 0;
    b = run();
    for (int32_t i = 0; i < h.length; ++i) ASSERT_FLOAT_EQ(b[i], 6.0f * in[i]);
    ASSERT_EQ(recorder.callsOf(M::Multiband2).size(), 1u);
    EXPECT_EQ(recorder.callsOf(M::Multiband2)[0].stage, std::string(kPrefix) + "EQ 3");
}

// ---------------------------------------------------------------------
// The chain's own arithmetic
// ---------------------------------------------------------------------

TEST_F(ChainStages, LrEffectsScaleTheSideSignal)
{
    h.controls().runStereoImage = 0;
    ProcessorSettings& s = *h.settings;
    s.stereo[1].lminREnabled = 1;
    s.stereo[1].lminRPhase = 0.03f;  // not above 0.05: no transform
    s.stereo[1].lminRBoost = 2.0f;
    const std::vector<float> in = h.testBlock();
    std::vector<float> b = run();
    for (int32_t i = 0; i < h.length; ++i) {
        const float l = in[i];
        const float r = in[kStride + i];
        const float m = (l + r) * 0.5f;
        ASSERT_FLOAT_EQ(b[i], m + (l - r));
        ASSERT_FLOAT_EQ(b[kStride + i], m - (l - r));
    }
    // Phase 0 and width 1 with the stereo image off: not run.
    s.stereo[1].lminRPhase = 0.0f;
    s.stereo[1].lminRBoost = 1.0f;
    b = run();
    EXPECT_EQ(0, std::memcmp(b.data(), in.data(), sizeof(float) * b.size()));
    // A half turn inverts the side signal (every bin times -1).
    s.stereo[1].lminRPhase = 1.0f;
    h.setGeometry(2048, 0, 11, 2);
    const std::vector<float> in2 = h.testBlock();
    b = run();
    for (int32_t i = 0; i < h.length; ++i) {
        const float m = (in2[i] + in2[kStride + i]) * 0.5f;
        ASSERT_NEAR(b[i], m - 0.5f * (in2[i] - in2[kStride + i]), 2e-2f);
    }
}

TEST_F(ChainStages, SubBassBoostBoostsAtLeastTheFixedShare)
{
    h.setGeometry(2048, 512, 11, 1);
    h.controls().subBassBoostOn = 1;
    EqualizerSettings& eq = h.settings->subBassBoostEq;
    eq.scale[0] = 2.0f;  // used as 0.99
    eq.scale[1] = 1.0f;
    eq.scale[2] = 1.0f;
    // The equaliser doubles the block; its AGC leaves the change as it is.
    recorder.act = [](const ModuleCall& c) {
        if (c.module == M::SubBassBoost) scaleCall(c, 2.0f);
    };
    const std::vector<float> in = h.testBlock();
    std::vector<float> b = run();
    // D = x; G = 0.99; result x - 0.99 D + max(0.99 D, 0.99 D) = x (positive); negative: min.
    for (int32_t i = 0; i < h.length; ++i) ASSERT_FLOAT_EQ(b[i], in[i] - 0.99f * in[i] + 0.99f * in[i]);
    EXPECT_EQ(h.chain->subBassPlacementRan, 0);
    EXPECT_FLOAT_EQ(h.chain->subBassMeter[0], 1.0f);
}

TEST_F(ChainStages, TrueBassIsMixedIntoBlockAndSideBuffer)
{
    h.controls().trueBass1On = 1;
    h.controls().trueBass2On = 1;
    h.controls().runAutoEq = 1;  // a side buffer
    float sideSeen = 0.0f;
    recorder.act = [&](const ModuleCall& c) {
        if (c.module == M::TrueBass)
            for (int32_t ch = 0; ch < c.channels; ++ch)
                for (int32_t i = 0; i < c.length; ++i) c.samples[ch * c.stride + i] = 1.0f;
        if (c.module == M::CleanupClip) sideSeen = c.input[0];
    };
    const std::vector<float> in = h.testBlock();
    std::vector<float> b = run();
    // Both stages summed; scale flag clear: the block gets the unscaled sum,
    // the side buffer (1.125 times the AGC input) the sum times the bass mix gain 1.
    for (int32_t i = 0; i < h.length; ++i) ASSERT_FLOAT_EQ(b[i], in[i] + 2.0f);
    EXPECT_FLOAT_EQ(sideSeen, 1.125f * in[0] + 2.0f);
    EXPECT_EQ(recorder.callsOf(M::TrueBass, StageBuffer::Output).size(), 2u);
}

TEST_F(ChainStages, SampleGuardAndClipperLaneScaling)
{
    h.setGeometry(1024, 256, 10, 1);
    h.controls().runPreemphasisLimiting = 1;
    std::vector<float> seen;
    recorder.act = [&](const ModuleCall& c) {
        if (c.module == M::LaneClipper) seen.assign(c.samples, c.samples + c.length);
    };
    std::vector<float> b = h.testBlock();
    b[0] = std::nanf("");
    b[1] = 5e27f;
    b[2] = -3.95e27f;
    b[3] = -4e27f;
    b[4] = 3.95e27f;
    h.runBlock(b.data());
    EXPECT_EQ(b[0], 0.0f);
    EXPECT_EQ(b[1], 0.0f);
    EXPECT_EQ(b[2], -3.9e27f);
    EXPECT_EQ(b[3], 0.0f);
    EXPECT_EQ(b[4], 3.95e27f);

    // Without BS.412 the block is driven into the clipper by 1 + the drive
    // and not scaled back (r = 1).
    h.controls().finalLimitScale = 1.0f;
    b = h.testBlock();
    const std::vector<float> in = b;
    h.runBlock(b.data());
    ASSERT_EQ(seen.size(), static_cast<size_t>(h.length));
    EXPECT_FLOAT_EQ(seen[10], 2.0f * in[10]);
    EXPECT_FLOAT_EQ(b[10], 2.0f * in[10]);

    // BS.412 on: the level ratio r before the clipper, min(1, 1/r) after.
    h.chain->snapshot.bs412On = 1;
    h.settings->levelHistory.maxDeviationKhz = 70.0f;
    h.stage().inverseOutputLevel = 1.0f;
    std::vector<float> c = h.testBlock();
    const std::vector<float> in2 = c;
    h.runBlock(c.data());
    const float r = 75.0f / 70.0f;
    EXPECT_FLOAT_EQ(seen[10], in2[10] * r);
    EXPECT_FLOAT_EQ(c[10], in2[10] * r * (1.0f / r));
}

// ---------------------------------------------------------------------
// Mends
// ---------------------------------------------------------------------

// An empty scratch pool: the steps that need a buffer are skipped and the
// assertion is logged; nothing is written through a null buffer.
TEST_F(ChainStages, EmptyScratchPoolSkipsTheStepAndLogs)
{
    h.controls().runDehummer = 1;
    h.settings->dehummer1.difference = 1;
    h.controls().runStereoReverb = 1;
    h.settings->stereoReverb.difference = 1;
    h.controls().runAgc = 1;
    recorder.act = [](const ModuleCall& c) {
        if (c.module == M::Dehummer || c.module == M::StereoReverb || c.module == M::MainAgc)
            scaleCall(c, 5.0f);
    };
    const std::vector<float> in = h.testBlock();
    std::vector<float> b = in;
    h.prepare(0);
    // The lane's pool is reset by prepare(); exhaust it afterwards.
    for (int i = 0; i < max_ss; ++i) claim_ss(h.pool);
    lastMessage[0] = 0;
    h.chain->postProgress(0, 1, 0);
    const char* label = nullptr;
    recorder.clear();
    h.chain->processFront(0, b.data(), &label);
    bool report = false, ready = false;
    h.chain->processMain(0, b.data(), h.auxA.data(), &report, h.auxB.data(), &ready, &label);
    h.chain->postProgress(0, 99, 0);
    EXPECT_STREQ(lastMessage, "claim_ss: result != NULL");
    EXPECT_TRUE(recorder.callsOf(M::Dehummer).empty());
    EXPECT_TRUE(recorder.callsOf(M::StereoReverb, StageBuffer::Output).empty());
    EXPECT_TRUE(recorder.callsOf(M::MainAgc, StageBuffer::Interleaved).empty());
    EXPECT_EQ(0, std::memcmp(b.data(), in.data(), sizeof(float) * b.size()));
    EXPECT_STREQ(label, "Chain_HQ PC END");
}

// ES splits the interleaved block at the band edge, limits the highs and adds
// the lows back over the same 2L values; with L = 2^order no value outside
// the split reaches the audio.
TEST_F(ChainStages, LimiterStageRecombinesOverTheSameValues)
{
    h.setGeometry(4096, 0, 12, 2);
    h.controls().runPreemphasisLimiting = 1;
    h.settings->limiterStage.level = 8000.0f;
    recorder.act = [](const ModuleCall& c) {
        if (c.module == M::LimiterStageSplit)
            for (int32_t i = 0; i < 2 * c.length; ++i) c.samples[i] = 0.5f * c.input[i];
    };
    const std::vector<float> in = h.testBlock();
    std::vector<float> b = run();
    EXPECT_EQ(recorder.callsOf(M::LimiterStage, StageBuffer::Interleaved).size(), 1u);
    // x - x/2 and x/2 + x/2 are exact.
    EXPECT_EQ(0, std::memcmp(b.data(), in.data(), sizeof(float) * b.size()));

    std::vector<float> pairs = {4.0f, 8.0f, 12.0f, 16.0f};
    std::vector<float> lows = {1.0f, 2.0f, 3.0f, 4.0f};
    recombineLimitedHighs(
        pairs.data(), lows.data(), 4, [](float* highs, void*) { highs[0] = 0.0f; }, nullptr);
    EXPECT_EQ(lows, (std::vector<float>{1.0f, 8.0f, 12.0f, 16.0f}));
}

// A Bass EQ on without bands is left out of the budget: the side buffer and
// with it the clean-up clipping's reference keep the signal.
TEST_F(ChainStages, BandlessBassEqKeepsTheSideBuffer)
{
    h.controls().runBassEq = 1;
    h.settings->bassEq.bandCount = 0;
    std::vector<float> reference;
    recorder.act = [&](const ModuleCall& c) {
        if (c.module == M::CleanupClip) reference.assign(c.input, c.input + c.length);
    };
    const std::vector<float> in = h.testBlock();
    run();
    ASSERT_EQ(reference.size(), static_cast<size_t>(h.length));
    // Budget 1.125 (nothing else on): the reference is the block times 1.125.
    for (int32_t i = 0; i < h.length; ++i) ASSERT_FLOAT_EQ(reference[i], 1.125f * in[i]);
}

// ---------------------------------------------------------------------
// Display taps
// ---------------------------------------------------------------------

// The block's head crossfades into the tail the previous block wrote ahead
// of the write position; the new samples follow; the mark of the block's row
// is the write position after them.
TEST(ChainDisplayTaps, CrossfadeIntoThePreviousTail)
{
    ChainHarness h;
    h.setGeometry(1024, 256, 10, 2);
    AnalysisTables* tables = AnalysisTables::create(4096);
    ASSERT_NE(tables, nullptr);
    h.info.tables = tables;
    h.pool->reset();
    AnalysisTables::rebuild(tables, h.info, 0);
    DisplayRing* ring = new DisplayRing(nullptr, 19200, 1, false);
    DisplayRing* taps[24] = {};
    taps[4] = ring;  // written by stage ND
    h.chain->displayLinks.displayTaps = taps;

    const int32_t l = 1024, o = 256, a = l - o;
    const float* w = tables->reciprocal;
    ASSERT_NE(w[100], 0.0f);
    ASSERT_NE(w[a + 10], 0.0f);
    std::vector<float> x1 = h.testBlock();
    const std::vector<float> first = x1;
    h.runBlock(x1.data());
    std::vector<float> x2 = h.testBlock();
    for (float& v : x2) v *= -0.5f;
    const std::vector<float> second = x2;
    h.runBlock(x2.data());

    const float* r = RingState::buffer(*ring).load()->storage;
    // First block: the head fades in from the empty ring.
    for (int32_t i : {0, 100, 255}) {
        const float t = (static_cast<float>(i) + 0.5f) / 256.0f;
        EXPECT_FLOAT_EQ(r[i], w[i] * first[i] * t) << i;
    }
    EXPECT_FLOAT_EQ(r[500], first[500]);
    // Second block: its head at a, crossfading into the first block's tail.
    for (int32_t i : {0, 128, 255}) {
        const float t = (static_cast<float>(i) + 0.5f) / 256.0f;
        const float tail = w[a + i] * first[a + i];
        EXPECT_NEAR(r[a + i], tail * (1.0f - t) + w[i] * second[i] * t, 1e-3f) << i;
    }
    EXPECT_FLOAT_EQ(r[a + 400], second[400]);
    // The second block's tail written ahead of the position.
    EXPECT_FLOAT_EQ(r[2 * a + 10], w[a + 10] * second[a + 10]);
    EXPECT_EQ(ring->writePos().load(), 2 * a);
    EXPECT_EQ(ring->slotPos(1).load(), 2 * a);
    EXPECT_EQ(ring->slotPos(0).load(), a);
    (void)o;

    h.chain->displayLinks.displayTaps = nullptr;
    delete ring;
    h.info.tables = nullptr;
    AnalysisTables::destroy(tables);
}

}  // namespace velorin
