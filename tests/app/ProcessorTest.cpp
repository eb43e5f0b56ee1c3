#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

#include "ProcessorRig.h"
#include "app/ApplicationServices.h"
#include "app/LevelMeters.h"
#include "app/Processor.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "codec/NetworkInterfaces.h"
#include "core/AffinitySetting.h"
#include "core/FftSpecs.h"
#include "dsp/RmsHistory.h"
#include "dsp/TiltFilter.h"
#include "engine/ChainConstruction.h"
#include "engine/FrameWork.h"
#include "engine/ProcessorTeardown.h"
#include "support/SettingsFixture.h"
#include "tests/app/FramedProcessor.h"

namespace velorin {

TEST(Processor, GeometryByRate)
{
    struct Case {
        float rate;
        int32_t decimation;
        float internalRate;
    };
    const Case cases[] = {
        {44100.0f, 1, 44100.0f}, {48000.0f, 1, 48000.0f},  {88200.0f, 2, 44100.0f},
        {96000.0f, 2, 48000.0f}, {176400.0f, 4, 44100.0f}, {192000.0f, 4, 48000.0f},
        {62999.0f, 1, 62999.0f}, {63000.0f, 2, 31500.0f},  {126000.0f, 4, 31500.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        Bare b;
        b.p->updateProcessingState(c.rate);
        EXPECT_EQ(b.p->decimation, c.decimation);
        EXPECT_FLOAT_EQ(b.p->internalRate, c.internalRate);
        EXPECT_EQ(b.p->oversampling, 1);
        EXPECT_EQ(b.p->effectiveOversampling, c.decimation);
        // Block order 12, overlap factor 1, no rate conversion.
        EXPECT_EQ(b.p->blockLength, 4096);
        EXPECT_EQ(b.p->blockOverlap, 2048);
        EXPECT_EQ(b.p->blockHop, 2048);
        EXPECT_EQ(b.p->inputBlock, 4096);
        EXPECT_EQ(b.p->inputOverlap, 2048);
        EXPECT_EQ(b.p->inputHop, 2048);
        EXPECT_EQ(b.p->frameHop, 4096);
        EXPECT_EQ(b.p->decimatedFrameHop, 4096 * c.decimation);
        EXPECT_FLOAT_EQ(b.p->rateV, c.internalRate);
        // Latency: two input blocks, times the decimation, in interleaved samples.
        EXPECT_EQ(b.p->latencyTotal, 8192 * c.decimation);
        EXPECT_EQ(b.p->updateRequest.load(), 0);
        EXPECT_EQ(b.p->internalGeometry.hop, 2048);
        EXPECT_EQ(b.p->inputGeometry.frameLength, 4096);
    }
}

TEST(Processor, OverlapFactorAndBlockOrder)
{
    Bare b;
    b.p->sw.blockOrder = 11;
    b.p->overlapFactor = 1.25f;
    b.p->updateProcessingState(44100.0f);
    EXPECT_EQ(b.p->blockLength, 2048);
    EXPECT_EQ(b.p->blockOverlap, 16 * 80);  // 16 x (64 x 1.25)
    EXPECT_EQ(b.p->blockHop, 2048 - 1280);
    EXPECT_EQ(b.p->lowLatency, 1);
    // An overlap factor that would leave no hop keeps half a block.
    b.p->overlapFactor = 4.0f;
    b.p->updateProcessingState(44100.0f);
    EXPECT_EQ(b.p->blockOverlap, 1024);
    EXPECT_GT(b.p->blockHop, 0);
}

TEST(Processor, RateConversionFindsADivisorOrKeepsTheRate)
{
    Bare b;
    b.p->rateConversionOn = 1;
    b.p->bandwidthSource = 0;
    b.p->fixedBandwidth = 16000;  // target 32,000 Hz
    b.p->updateProcessingState(48000.0f);
    // 48,000 x 4,096 / r must be a multiple of 32: r = 32,000 gives 6,144.
    EXPECT_FLOAT_EQ(b.p->rateV, 32000.0f);
    EXPECT_EQ(b.p->inputBlock, 6144);
    EXPECT_EQ(b.p->inputOverlap, 3072);
    EXPECT_EQ(b.p->noResampling, 0);

    // A target above the internal rate: no conversion.
    b.p->fixedBandwidth = 30000;
    b.p->updateProcessingState(48000.0f);
    EXPECT_FLOAT_EQ(b.p->rateV, 48000.0f);
    EXPECT_EQ(b.p->inputBlock, 4096);
}

TEST(Processor, OversamplingWithMpxOn)
{
    Bare b;
    b.p->sw.mpxAvailable = 1;
    b.settings->fm.enabled = 1;
    b.settings->codec.enabled = 1;  // allows oversampling
    b.p->updateProcessingState(44100.0f);
    EXPECT_EQ(b.p->flags.mpxOn, 1);
    EXPECT_EQ(b.p->oversampling, 4);
    EXPECT_FLOAT_EQ(b.p->oversampledRate, 176400.0f);
    EXPECT_EQ(b.p->effectiveOversampling, 4);
    b.p->updateProcessingState(22050.0f);  // would need 8
    EXPECT_EQ(b.p->oversampling, 1);
    EXPECT_FLOAT_EQ(b.p->oversampledRate, 22050.0f);
    b.p->updateProcessingState(96000.0f);
    EXPECT_EQ(b.p->oversampling, 2);
    EXPECT_EQ(b.p->effectiveOversampling, 4);
    b.p->updateProcessingState(192000.0f);
    EXPECT_EQ(b.p->oversampling, 1);
    // Without oversampling allowed the rate stays.
    b.settings->codec.enabled = 0;
    b.p->updateProcessingState(44100.0f);
    EXPECT_EQ(b.p->oversampling, 1);
}

TEST(Processor, MpxAudioShareLeavesRoomForPilotAndRds)
{
    Bare b;
    b.p->sw.mpxAvailable = 1;
    b.settings->fm.enabled = 1;
    b.settings->fm.stereoEncoder = 1;
    b.settings->fm.rdsEncoder = 1;
    b.settings->codec.enabled = 1;
    b.p->updateProcessingState(44100.0f);
    EXPECT_NEAR(b.p->mpxAudioShare, 1.0f - 0.045f - 0.09f, 1e-6f);
    // The level history takes the oversampled rate; its ring follows.
    EXPECT_FLOAT_EQ(b.p->levelHistoryRun.outputRate, 176400.0f);
}

TEST(Processor, LatencyAddsOneHopPerExtraLane)
{
    Bare b;
    b.p->updateProcessingState(44100.0f);
    const int32_t one = b.p->latencyTotal;
    b.p->appliedLaneCount[0] = 2;
    b.p->updateProcessingState(44100.0f);
    EXPECT_EQ(b.p->latencyTotal - one, 2 * 2048);
    EXPECT_EQ(b.p->latencyBlock, 8192);
    b.p->appliedLaneCount[0] = 0;  // inline counts as one lane
    b.p->updateProcessingState(44100.0f);
    EXPECT_EQ(b.p->latencyTotal, one);
    int32_t total, block, a, c;
    b.p->computeLatency(&total, &block, &a, &c, 1, 0, 0);
    EXPECT_EQ(total, 2);  // at least 2
    EXPECT_EQ(block, 2);
}

TEST(Processor, InputGuardAndOneFrameDelayWithoutFramework)
{
    Bare b;
    Processor& p = *b.p;
    const float rate = 44100.0f;
    struct Frame {
        float in[2];
    };
    const Frame frames[] = {
        {{1000.0f, -2000.0f}},
        {{NAN, INFINITY}},
        {{3.9e19f, -4e19f}},
        {{-3.9e19f, 5.0f}},
    };
    float previous[2] = {0.0f, 0.0f};
    for (int n = 0; n < 4; ++n) {
        for (int c = 0; c < 2; ++c) {
            float s = frames[n].in[c];
            p.processSample(s, c, rate);
            // Output: the previous frame's processed value.
            EXPECT_EQ(s, previous[c]) << "frame " << n << " channel " << c;
        }
        const float nz = p.noiseValue;
        EXPECT_GE(nz, 0.0f);
        EXPECT_LT(nz, 1e-9f);
        for (int c = 0; c < 2; ++c) {
            const float x = frames[n].in[c];
            const bool valid = x > -4e19f && x < 4e19f;
            previous[c] = valid ? x + nz : nz;
        }
    }
    EXPECT_EQ(p.framesSinceStart, 4);
    // The NaN frame came back as noise, not NaN.
    float s = 0.0f;
    Bare b2;
    b2.p->processSample(s = NAN, 0, rate);
    b2.p->processSample(s = 1.0f, 1, rate);
    b2.p->processSample(s = 0.0f, 0, rate);
    EXPECT_FALSE(std::isnan(s));
    EXPECT_EQ(s, b2.p->tinyNoise[0]);
}

// The block entry guards its input as the per-sample entry does: at the
// limit and just inside it, NaN, the infinities, signed zeros and tiny
// values, over more frames than the noise table has (the block's noise
// wraps around inside it); output, noise value and table index agree.
TEST(Processor, BlockEntryGuardsAsThePerSampleEntry)
{
    const float inside = std::nextafter(4e19f, 0.0f);
    const float specials[] = {4e19f, -4e19f, inside,  -inside,  NAN,       -NAN,  INFINITY, -INFINITY, 0.0f,
                              -0.0f, 1e-45f, -1e-45f, 32767.0f, -32768.0f, 5e19f, 3.4e38f,  1.5f};
    constexpr int32_t kFrames = 5000;
    std::vector<float> input(2 * kFrames);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = i % 3 == 0 ? specials[(i / 3) % std::size(specials)]
                              : static_cast<float>(i % 101) - 50.25f;
    Bare single;
    Bare block;
    block.p->tinyNoiseIndex = single.p->tinyNoiseIndex = 4000;
    std::vector<float> expected = input;
    for (int32_t f = 0; f < kFrames; ++f) {
        single.p->processSampleForcing(expected[2 * f], f == 0, 0, 44100.0f);
        single.p->processSampleForcing(expected[2 * f + 1], false, 1, 44100.0f);
    }
    std::vector<float> got = input;
    block.p->processFrames(got.data(), 1, true, 44100.0f);
    block.p->processFrames(got.data() + 2, kFrames - 1, false, 44100.0f);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(std::memcmp(&got[i], &expected[i], 4), 0) << "sample " << i << " input " << input[i];
    EXPECT_EQ(std::memcmp(&block.p->noiseValue, &single.p->noiseValue, 4), 0);
    EXPECT_EQ(block.p->tinyNoiseIndex, single.p->tinyNoiseIndex);
    EXPECT_EQ(block.p->framesSinceStart, single.p->framesSinceStart);
}

TEST(Processor, UpdateRunsOnTheFirstSampleAndOnForcedCalls)
{
    Bare b;
    Processor& p = *b.p;
    float s = 0.0f;
    EXPECT_EQ(p.updateRequest.load(), 1);
    EXPECT_EQ(p.startupGainWindow.load(), 1);
    p.processSample(s, 0, 96000.0f);
    EXPECT_EQ(p.updateRequest.load(), 0);
    EXPECT_EQ(p.startupGainWindow.load(), 0);
    EXPECT_EQ(p.decimation, 2);
    // A rate change alone does nothing until an update is forced.
    p.processSample(s, 1, 192000.0f);
    p.processSample(s, 0, 192000.0f);
    EXPECT_EQ(p.decimation, 2);
    p.processSampleForcing(s, true, 1, 192000.0f);  // only channel 0 forces
    EXPECT_EQ(p.decimation, 2);
    p.processSampleForcing(s, true, 0, 192000.0f);
    EXPECT_EQ(p.decimation, 4);
}

TEST(Processor, TinyNoiseTableIsTheSameEveryRun)
{
    std::vector<float> a(kTinyNoiseSize), c(kTinyNoiseSize);
    int32_t ia = 7, ic = 9;
    fillTinyNoiseTable(a.data(), &ia);
    fillTinyNoiseTable(c.data(), &ic);
    EXPECT_EQ(a, c);
    EXPECT_EQ(ia, 0);
    float largest = 0.0f;
    for (float v : a) {
        EXPECT_GE(v, 0.0f);
        largest = std::max(largest, v);
    }
    EXPECT_LT(largest, 1e-9f);
    EXPECT_GT(largest, 0.5e-9f);
}

TEST(Processor, PathsFromTheInstanceRecord)
{
    Processor p;
    ProcessorPaths paths;
    std::strcpy(paths.directory, "/home/u");
    p.paths = &paths;
    p.initPathsAndRdsTexts();
    EXPECT_STREQ(p.uploadDirectory, "/home/u/velo_rin.upload/");
    EXPECT_STREQ(p.basePath, "/home/u/velo_rin");
    EXPECT_STREQ(p.tlsPath, "/home/u/velo_rin.tls");
    paths.directory[0] = '\0';
    std::strcpy(paths.instanceName, "studio");
    p.initPathsAndRdsTexts();
    EXPECT_STREQ(p.uploadDirectory, ".studio.upload/");
    EXPECT_STREQ(p.tlsPath, ".studio.tls");
    // Over-long texts are cut at 255 characters.
    std::memset(paths.directory, 'd', 250);
    paths.directory[250] = '\0';
    p.initPathsAndRdsTexts();
    EXPECT_EQ(std::strlen(p.uploadDirectory), 255u);
    EXPECT_EQ(std::strlen(p.tlsPath), 255u);
}

TEST(Processor, AgcStartupFactor)
{
    Bare b;
    Processor& p = *b.p;
    const float target = b.settings->agc.engine->threshold;
    b.settings->agc.startupInputLevel = 1.0f;
    p.updateAgcTargetFactor(false);
    EXPECT_NEAR(p.agcStartupFactor, 0.01f * target / 32768.0f, 1e-9f);
    p.sw.preAmp = 0.0f;  // divisor 1: clamped to 0.01
    p.updateAgcTargetFactor(false);
    EXPECT_FLOAT_EQ(p.agcStartupFactor, 0.01f);
    // After the first update the window is closed.
    float s = 0.0f;
    p.sw.preAmp = 1.0f;
    p.processSample(s, 0, 44100.0f);
    p.updateAgcTargetFactor(false);
    EXPECT_FLOAT_EQ(p.agcStartupFactor, 0.01f);
}

TEST(Processor, ActionLockTimesOutForASecondThread)
{
    Processor p;
    p.actionLock.timeoutMs = 50;
    ApplicationServices services;
    ASSERT_TRUE(services.lockHigherLevelAction(p));
    std::atomic<int> result{-1};
    std::thread other([&] { result = p.lockHigherLevelAction() ? 1 : 0; });
    other.join();
    EXPECT_EQ(result.load(), 0);
    services.unlockHigherLevelAction(p);
    std::thread again([&] {
        result = p.lockHigherLevelAction() ? 1 : 0;
        if (result) p.unlockHigherLevelAction();
    });
    again.join();
    EXPECT_EQ(result.load(), 1);
    ProcessorStatus status;
    p.sw.blockOrder = 11;
    EXPECT_TRUE(services.readProcessorStatus(p, status));
    EXPECT_EQ(status.blockOrder, 11);
    // The interface list is the machine's, whether the codec runs or not;
    // a position past its end is no interface.
    NetworkInterfaceList machine;
    const int32_t interfaces = machine.refresh();
    EXPECT_EQ(p.networkInterfaceCount(), interfaces);
    if (interfaces > 0) {
        EXPECT_STREQ(p.networkInterface(0).name, machine.entry(0).name.c_str());
    }
    EXPECT_EQ(p.networkInterface(interfaces).index, -1);
    EXPECT_EQ(p.networkInterface(-1).index, -1);
}

TEST(Processor, ChainControlFollowsTheSettings)
{
    AffinitySetting table[25];
    for (AffinitySetting& a : table) a.cpu = kAffinityAllCpus;
    initFftSpecs();
    Bare b;
    ProcessingChain* chain = createProcessingChain(table, false, nullptr, nullptr);
    ASSERT_NE(chain, nullptr);
    Processor& p = *b.p;
    p.chains[0] = chain;
    b.settings->delossifier.enabled = 1;
    b.settings->declipper.enabled = 1;
    b.settings->fm.bs412On = 1;
    b.settings->levelHistory.location = 2;
    p.sw.blockOrder = 11;
    p.sw.runMode = 2;
    p.sw.runModeGain = 1.25f;
    p.bypass = 1;
    float s = 0.0f;
    p.processSample(s, 0, 44100.0f);
    EXPECT_EQ(chain->control.runDelossifier, 0);
    EXPECT_EQ(chain->control.runDelossifierAlt, 1);
    EXPECT_EQ(chain->control.runDeclipper, 1);
    EXPECT_EQ(chain->control.runHoleFiller, 1);
    EXPECT_EQ(chain->control.oversampled, 0);
    EXPECT_FLOAT_EQ(chain->control.finalLimitScale, 0.25f);
    EXPECT_EQ(chain->control.runPreemphasisLimiting, 1);
    EXPECT_EQ(chain->snapshot.bypass, 1);
    EXPECT_EQ(chain->snapshot.runMode, 2);
    EXPECT_EQ(chain->snapshot.bs412On, 0);  // no MPX: no BS.412
    EXPECT_EQ(chain->snapshot.bs412Placement, 2);
    EXPECT_EQ(chain->snapshot.cpuMode, 1);
    EXPECT_EQ(chain->snapshot.hearButtons, 1);
    // Without the asymmetry byte the chain gets unity gains, the processor 0, 1, 1.
    EXPECT_FLOAT_EQ(chain->control.amAsymmetryGains[0], 1.0f);
    EXPECT_FLOAT_EQ(p.asymmetryGains[0], 0.0f);
    EXPECT_NEAR(chain->control.compositeInjection, 0.01f * std::sqrt(4.5f * 4.5f + 9.0f * 9.0f), 1e-6f);

    // Order 13 runs both delossifier entries; 96 kHz input is decimated.
    p.sw.blockOrder = 13;
    p.processSampleForcing(s, true, 0, 96000.0f);
    EXPECT_EQ(chain->control.runDelossifier, 1);
    EXPECT_EQ(chain->control.runDelossifierAlt, 1);
    EXPECT_EQ(chain->control.oversampled, 1);
    destroyProcessingChain(chain);
}

// ---- With the frame path ----

namespace {

float testSignal(int64_t t, int c)
{
    if (t < 0) return 0.0f;
    uint32_t s = static_cast<uint32_t>(t) * 2654435761u + (c ? 0x9e3779b9u : 0x7f4a7c15u);
    s ^= s >> 15;
    s *= 2246822519u;
    s ^= s >> 13;
    return 12000.0f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
}

}  // namespace

TEST(ProcessorFramePath, PassThroughChainDelaysByTheReportedLatency)
{
    for (int32_t lanes : {1, 2}) {
        SCOPED_TRACE(lanes);
        FramedProcessor rig(lanes);
        ASSERT_TRUE(rig.framework && rig.chain);
        Processor& p = *rig.p;
        const int64_t frames = 24 * 2048;
        std::vector<float> out(2 * frames);
        for (int64_t t = 0; t < frames; ++t) {
            for (int c = 0; c < 2; ++c) {
                float s = testSignal(t, c);
                p.processSample(s, c, 44100.0f);
                out[2 * t + c] = s;
            }
        }
        // The framework took the published geometry.
        EXPECT_EQ(rig.framework->blockParams.ioLength, 4096);
        EXPECT_EQ(rig.framework->blockParams.ioOverlap, 2048);
        EXPECT_EQ(rig.framework->blockParams.processingLength, 4096);
        EXPECT_EQ(rig.framework->laneCount, lanes);
        EXPECT_FLOAT_EQ(rig.framework->outputGain, 1.0f);
        EXPECT_EQ(rig.framework->processor, &p);

        const int32_t delay = p.latencyTotal / 2;  // frames
        EXPECT_EQ(delay, 4096 + (lanes - 1) * 2048);
        double worst = 0.0;
        for (int64_t t = 0; t < frames; ++t) {
            for (int c = 0; c < 2; ++c)
                worst = std::max(worst,
                                 std::fabs(static_cast<double>(out[2 * t + c]) - testSignal(t - delay, c)));
        }
        EXPECT_LT(worst, 0.01);
    }
}

TEST(ProcessorFramePath, PostAmpAndMetersFollowTheBlocks)
{
    FramedProcessor rig(1);
    ASSERT_TRUE(rig.framework && rig.chain);
    Processor& p = *rig.p;
    std::unique_ptr<RmsHistory> rms(new RmsHistory());
    LevelMeters meters(nullptr, 0);
    p.rmsHistory = rms.get();
    p.levelMeters = &meters;
    p.postAmp = 0.5f;
    const int64_t frames = 12 * 2048;
    float lastOut = 0.0f;
    for (int64_t t = 0; t < frames; ++t) {
        for (int c = 0; c < 2; ++c) {
            float s = testSignal(t, c);
            p.processSample(s, c, 44100.0f);
            if (c == 0) lastOut = s;
        }
    }
    EXPECT_NEAR(lastOut, 0.5f * testSignal(frames - 1 - 4096, 0), 0.01);
    // Each finished block lets one hop be metered; the remainder waits.
    EXPECT_LT(p.framesNotMetered, 2048);
    EXPECT_GE(meters.lastElapsed, 2048.0f / 44100.0f - 1e-6f);
    EXPECT_FLOAT_EQ(meters.input.internalRate, 44100.0f);
}

TEST(ProcessorFramePath, DecimatedInputComesBackAfterTheDecimatedLatency)
{
    FramedProcessor rig(1);
    ASSERT_TRUE(rig.framework && rig.chain);
    Processor& p = *rig.p;
    const float rate = 96000.0f;
    auto sine = [rate](int64_t t, int c) -> float {
        if (t < 0) return 0.0f;
        const double f = c ? 1500.0 : 700.0;
        return static_cast<float>(8000.0 *
                                  std::sin(2.0 * std::numbers::pi * f * static_cast<double>(t) / rate));
    };
    const int64_t frames = 16 * 8192;
    std::vector<float> out(2 * frames);
    for (int64_t t = 0; t < frames; ++t) {
        for (int c = 0; c < 2; ++c) {
            float s = sine(t, c);
            p.processSample(s, c, rate);
            out[2 * t + c] = s;
        }
    }
    EXPECT_EQ(rig.framework->blockParams.ioLength, 8192);
    EXPECT_EQ(rig.framework->blockParams.ioOverlap, 4096);
    EXPECT_EQ(rig.framework->blockParams.decimatedLength, 4096);
    EXPECT_EQ(rig.framework->blockParams.ioFactor, 2);
    EXPECT_FLOAT_EQ(rig.framework->blockParams.decimatedRate, 48000.0f);
    const int32_t delay = p.latencyTotal / 2;
    EXPECT_EQ(delay, 8192);
    // From the second block after the onset on (the onset is a step).
    double worst = 0.0;
    for (int64_t t = delay + 2 * 8192; t < frames; ++t) {
        for (int c = 0; c < 2; ++c)
            worst = std::max(worst, std::fabs(static_cast<double>(out[2 * t + c]) - sine(t - delay, c)));
    }
    EXPECT_LT(worst, 0.05);
}

TEST(Processor, InputTiltAtItsResetValuesPassesThrough)
{
    Bare b;
    Processor& p = *b.p;
    std::unique_ptr<TiltFilter> tilt(new TiltFilter());
    p.tiltFilters[0] = tilt.get();
    p.inputTilt = 1;
    float previous[2] = {0.0f, 0.0f};
    for (int n = 0; n < 50; ++n) {
        for (int c = 0; c < 2; ++c) {
            float s = static_cast<float>(1000 * (n + 1) * (c ? -1 : 1));
            const float in = s;
            p.processSample(s, c, 44100.0f);
            EXPECT_NEAR(s, previous[c], 1e-6f);
            previous[c] = in + p.noiseValue;
        }
    }
}

}  // namespace velorin
