// The chain with recording stand-in modules: bypass, run mode without the
// main stages, passing the audio through with every stage off or missing,
// and the difference taps.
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
// Bypass, run mode, passing through
// ---------------------------------------------------------------------

TEST_F(ChainStages, BypassRunsOnlyTheNoiseFloor)
{
    Placements p;
    switchEverythingOn(h, p);
    // The stages without a bypass gate (BS.412, ES, FC's clean copy) stay off here.
    h.chain->snapshot.bs412On = 0;
    h.controls().runPreemphasisLimiting = 0;
    h.chain->snapshot.bypass = 1;
    recorder.act = [](const ModuleCall& c) {
        if (c.module != M::AnalFmDe) scaleCall(c, 3.0f);
    };
    const std::vector<float> in = h.testBlock();
    std::vector<float> b = run();
    // Only the FM detector, which has no bypass gate and does not change the block.
    for (const RecordedCall& c : recorder.calls)
        if (c.module != M::AnalFmDe)
            ADD_FAILURE() << "ran while bypassed: " << describe(c.stage, c.module, c.placement);
    EXPECT_EQ(recorder.callsOf(M::AnalFmDe).size(), 1u);
    for (int32_t ch = 0; ch < 2; ++ch)
        for (int32_t i = 0; i < h.length; ++i) ASSERT_EQ(b[ch * kStride + i], in[ch * kStride + i]);
    // Labels and progress as without bypass.
    EXPECT_TRUE(recorder.hasLabel(std::string(kPrefix) + "END"));
    EXPECT_EQ(h.chain->bypassMarker, 1);
    EXPECT_TRUE(h.reportByte);
}

TEST_F(ChainStages, RunModeWithoutMainStagesGoesFromTheFrontToTheFinalStages)
{
    Placements p;
    switchEverythingOn(h, p);
    h.chain->snapshot.runMode = 2;
    run();
    ASSERT_GE(recorder.labels.size(), 2u);
    EXPECT_EQ(recorder.labels[0], std::string(kPrefix) + "IN");
    EXPECT_EQ(recorder.labels[1], std::string(kPrefix) + "412-1");
    for (const RecordedProgress& r : recorder.progressCalls)
        EXPECT_TRUE(r.then == 4 || r.then >= 30) << r.then;
    EXPECT_TRUE(recorder.callsOf(M::NaturalDynamics).empty());
    EXPECT_FALSE(recorder.callsOf(M::FinalLimiter).empty());
}

TEST(ChainPassThrough, EveryStageOffReturnsTheInputExactly)
{
    ChainHarness h;
    for (int32_t channels : {1, 2}) {
        for (int32_t runMode : {1, 2}) {
            h.setGeometry(2048, 512, 11, channels);
            h.chain->snapshot.runMode = runMode;
            const std::vector<float> in = h.testBlock();
            std::vector<float> b = in;
            h.runBlock(b.data());
            EXPECT_EQ(0, std::memcmp(b.data(), in.data(), sizeof(float) * b.size()));
            EXPECT_FALSE(h.auxReady);
            EXPECT_FALSE(h.reportByte);
        }
    }
}

// With no module in its slot every step passes the audio, whatever its flags
// (the clippers that the chain and lane 0 build are taken out first).
TEST(ChainPassThrough, MissingModulesPassTheAudio)
{
    ChainHarness h;
    // The slots of the classes that are part of the program are emptied.
    ProcessingChain& c = *h.chain;
    c.agc.reset();
    c.bassAgc.reset();
    c.stftLimiterModule.reset();
    c.widebandCompressor.reset();
    c.limiterStage.reset();
    c.preemphasisLimiter.reset();
    c.finalLimiter.reset();
    for (AlignedPtr<HardLimiter>& limiter : c.instance(0)->hardLimiters) limiter.reset();
    h.setGeometry(2048, 512, 11, 2);
    for (auto* group : {&c.bandpass[0], &c.bandpass[1], &c.bandpass[2], &c.bandpass[3]}) group->reset();
    for (auto& eq : c.mainEq) eq.reset();
    for (auto& eq : c.subBassEq) eq.reset();
    for (auto& sp : c.stereoProcessors) sp.reset();
    c.lowLatencyPhaseRotator.reset();
    c.phaseRotator.reset();
    c.reverbProtection.reset();
    c.phaseDelay.reset();
    c.stereoDelay.reset();
    c.stereoReverb.reset();
    c.highsExciter.reset();
    c.fmHissRemover.reset();
    c.noiseGate1.reset();
    c.noiseGate2.reset();
    c.oldMultiband.reset();
    for (auto* container :
         {&c.naturalDynamics, &c.multiband110, &c.multiband1, &c.multiband2, &c.autoEq, &c.bassEq})
        container->reset();
    c.bandEngine1.reset();
    c.widebandBandEngine.reset();
    for (auto& sp : c.instance(0)->stereoProcessors) sp.reset();
    c.instance(0)->laneStereoProcessor.reset();
    h.chain->currentClipper = nullptr;
    h.chain->finalClipper.reset();
    for (AlignedPtr<AdvancedClipper>& clipper : h.chain->laneClippers) clipper.reset();
    h.chain->instance(0)->clipper40.reset();
    h.chain->instance(0)->clipper45.reset();
    Placements p;
    switchEverythingOn(h, p);
    h.controls().runBandpass = 0;
    h.stage().latePassEnable[0] = 0;
    h.controls().runPreLowPass = 0;
    // The AGC engines and the BS.412 level history are in the program: they
    // stay off here.
    h.controls().runLowLevelBoost = 0;
    h.controls().runPostAgcCompressor = 0;
    h.controls().runWidebandEngine2 = 0;
    h.chain->snapshot.bs412On = 0;
    h.settings->stereo[0].difference = 1;
    h.settings->naturalDynamics.difference = 1;
    const std::vector<float> in = h.testBlock();
    std::vector<float> b = in;
    h.runBlock(b.data());
    EXPECT_EQ(0, std::memcmp(b.data(), in.data(), sizeof(float) * b.size()));
}

TEST(ChainPassThrough, NoiseFloorIsTinyAndTheSameOnBothChannels)
{
    ChainHarness h;
    h.setGeometry(1024, 256, 10, 2);
    std::vector<float> b(2 * kStride, 0.0f);
    h.runBlock(b.data());
    float largest = 0.0f;
    bool any = false;
    for (int32_t i = 0; i < h.length; ++i) {
        EXPECT_EQ(b[i], b[kStride + i]);
        EXPECT_GE(b[i], 0.0f);
        largest = std::max(largest, b[i]);
        any = any || b[i] > 0.0f;
    }
    EXPECT_TRUE(any);
    EXPECT_LT(largest, 1e-9f);
}

// ---------------------------------------------------------------------
// Difference taps
// ---------------------------------------------------------------------

TEST_F(ChainStages, DifferenceTapLeavesInputTimesGainMinusOutput)
{
    struct Case {
        const char* name;
        M module;
        float gain;
    };
    h.controls().runNaturalDynamics = 1;
    h.settings->naturalDynamics.difference = 1;
    h.controls().runAgcBandEngine = 1;
    h.settings->postAgcSub.difference = 0;
    h.settings->postAgcSub.levelScale = 0.5f;
    h.settings->postAgcSub.bandOutputLevel = 4.0f;
    recorder.act = [](const ModuleCall& c) {
        if (c.module == M::NaturalDynamics || c.module == M::AgcBandEngine) scaleCall(c, 0.25f);
    };
    const std::vector<float> in = h.testBlock();
    std::vector<float> b = run();
    // Natural Dynamics: x - 0.25x; the band engine without its difference byte: 0.25 of that.
    for (int32_t i = 0; i < h.length; ++i) ASSERT_FLOAT_EQ(b[i], 0.25f * (in[i] - 0.25f * in[i]));

    // The band engine's tap uses the product of its two gain factors: 2x - 0.25x.
    h.controls().runNaturalDynamics = 0;
    h.settings->postAgcSub.difference = 1;
    b = run();
    for (int32_t i = 0; i < h.length; ++i) ASSERT_FLOAT_EQ(b[i], 2.0f * in[i] - 0.25f * in[i]);

    // With the Hear buttons off the lane's tap is disabled: the stage is heard itself.
    h.chain->snapshot.hearButtons = 0;
    b = run();
    for (int32_t i = 0; i < h.length; ++i) ASSERT_FLOAT_EQ(b[i], 0.25f * in[i]);
}

TEST_F(ChainStages, StereoStepOnAMonoBlockWithDifferenceIsSilence)
{
    h.setGeometry(2048, 512, 11, 1);
    h.controls().runStereoDelay = 1;
    h.settings->stereoDelay.difference = 1;
    std::vector<float> b = run();
    EXPECT_TRUE(recorder.callsOf(M::StereoDelay).empty());
    for (int32_t i = 0; i < h.length; ++i) ASSERT_EQ(b[i], 0.0f);
}

}  // namespace velorin
