// The collect step's feeds after the hand-back: the views of a collected
// block in the display rings and the publication, run through the framework
// with the pass-through chain (the live loudness and the level and RMS
// histories are in CollectLoudnessTest.cpp and CollectHistoriesTest.cpp). A
// block probe writes known composite signals into the lane's composite
// outputs after its composite output stage, so that the composite view of
// block k is the segment k - 1 of the signal (the first block shows silence).
//
// The test thread's allocations are counted while asked to, to show that
// collecting a block allocates nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>

#include "CollectFeedsFixture.h"
#include "FrameWorkTestSupport.h"
#include "chain/ProcessorSettings.h"
#include "dsp/DisplayRingState.h"
#include "dsp/RmsHistory.h"
#include "dsp/TiltFilter.h"
#include "engine/ProcessingThread.h"
#include "fm/RdsGenerator.h"
#include "fm/StereoEncoder.h"
#include "fm/StereoEncoderState.h"
#include "support/AllocationCounter.h"

using namespace velorin;

using namespace frametest;
using namespace collectfeeds;

namespace {

// ---- Display rings ----

TEST_F(CollectFeedsTest, CompositeViewFillsItsRingsAndOversamplesChannelZero)
{
    build(geometryAt(48000.0f));
    source.first = lowSines;
    const int32_t blocks = 6;
    runBlocks(blocks);
    const int32_t samples = blocks * hop;

    // Ring 1 takes the view as it is, block by block.
    const DisplayRing* plain = history->rings().compositeRing[1];
    ASSERT_EQ(RingState::oversampling(*plain), 1);
    EXPECT_EQ(RingState::writePos(*plain).load(), samples);
    for (int32_t row = 0; row < blocks; ++row)
        EXPECT_EQ(RingState::slotPos(*plain)[row].load(), (row + 1) * hop) << row;
    const float* s1 = storageOf(plain);
    for (int32_t t = 0; t < samples; ++t) ASSERT_EQ(s1[t], viewSample(lowSines, t, hop, 1)) << t;

    // Ring 0 and the composite scope: 896 values per full chunk (the first
    // after 256 samples, then every 224), a quarter of the amplitude.
    const int32_t chunks = 1 + (samples - 256) / 224;
    for (const DisplayRing* ring : {history->rings().compositeRing[0], history->rings().compositeScopeRing}) {
        ASSERT_EQ(ring->oversampling(), 4);
        EXPECT_EQ(RingState::writePos(*ring).load(), 896 * chunks);
        EXPECT_EQ(RingState::chunkFill(*ring), 32 + (samples - 256) % 224);
        EXPECT_EQ(RingState::slotPos(*ring)[blocks - 1].load(), 896 * chunks);
    }
    const float* s0 = storageOf(history->rings().compositeRing[0]);
    const float* scope = storageOf(history->rings().compositeScopeRing);
    double worst = 0.0;
    for (int32_t q = 4 * (hop + 256); q < 896 * chunks; ++q) {
        const double t = q / 4.0 - hop;
        const double expected = 0.25 * 6000.0 * std::sin(kTwoPi * 500.0 * t / 48000.0);
        worst = std::max(worst, std::fabs(s0[q] - expected));
        ASSERT_EQ(s0[q], scope[q]) << q;
    }
    // Against an amplitude of 1,500: the chunk edges' crossfades.
    EXPECT_LT(worst, 1.5);

    // Only the composite view's channel 0 goes to the input scope's
    // neighbour; the input scope itself (oversampling 1) takes the input view.
    EXPECT_EQ(RingState::writePos(*history->rings().inputScopeRing).load(), samples);
}

TEST_F(CollectFeedsTest, FullScaleSamplesRestartTheRunCount)
{
    struct Case {
        float value;  // at view sample 2,148 (signal time 100)
        bool resets;
    };
    const Case cases[] = {{32768.0f, true}, {-32769.0f, true}, {32767.5f, false}, {-32768.0f, false}};
    for (const Case& c : cases) {
        build(geometryAt(48000.0f));
        static float spike;
        spike = c.value;
        source.first = [](int64_t t, int) { return t == 100 ? spike : 0.0f; };
        runBlocks(3);
        const int32_t samples = 3 * hop;
        const int32_t expected = c.resets ? samples - (hop + 100) : samples;
        EXPECT_EQ(RingState::runCount(*history->rings().compositeRing[0]), expected) << c.value;
        TearDown();
    }
}

TEST_F(CollectFeedsTest, InputAndOutputViewsFollowTheOutputMode)
{
    for (const int32_t mode : {0, 2}) {
        build(geometryAt(48000.0f));
        source.chainScale = 0.5f;  // the chain halves the signal
        fw->outputGain = 2.0f;
        fw->outputMode = mode;
        const int32_t blocks = 5;
        runBlocks(blocks);
        const int32_t samples = blocks * hop;
        for (int c = 0; c < 2; ++c) {
            const float* in = storageOf(history->rings().inputViewRing[c]);
            const float* out = storageOf(history->rings().outputViewRing[c]);
            ASSERT_EQ(RingState::writePos(*history->rings().inputViewRing[c]).load(), samples);
            ASSERT_EQ(RingState::writePos(*history->rings().outputViewRing[c]).load(), samples);
            double inputError = 0.0;
            double outputError = 0.0;
            for (int32_t q = 0; q < samples; ++q) {
                const double x = inputSample(q - hop, c);
                // Mode 0: the input at the output gain; mode 2: the program
                // output (half the input) at the output gain.
                const double expectedInput = mode == 2 ? x : 2.0 * x;
                inputError = std::max(inputError, std::fabs(in[q] - expectedInput));
                outputError = std::max(outputError, std::fabs(out[q] - 0.5 * x));
            }
            EXPECT_LT(inputError, 0.05) << "mode " << mode << " channel " << c;
            EXPECT_LT(outputError, 0.05) << "mode " << mode << " channel " << c;
        }
        // The composite ring 1 kept the composite view (silence here).
        EXPECT_EQ(RingState::writePos(*history->rings().compositeRing[1]).load(), samples);
        TearDown();
    }
}

TEST_F(CollectFeedsTest, MonoBlocksWriteOnlyChannelZeroRings)
{
    BlockParameters params = geometryAt(48000.0f);
    params.channels = 1;
    build(params);
    source.first = lowSines;
    runBlocks(3);
    for (const auto* pair :
         {history->rings().inputViewRing, history->rings().outputViewRing, history->rings().compositeRing}) {
        EXPECT_GT(RingState::writePos(*pair[0]).load(), 0);
        EXPECT_EQ(RingState::writePos(*pair[1]).load(), 0);
    }
}

TEST_F(CollectFeedsTest, CollectThreadFeedsTheBlocksOfThreeLanesInStreamOrder)
{
    build(geometryAt(48000.0f), true, 3);
    source.first = lowSines;
    fw->outputMode = 0;
    fw->outputGain = 1.0f;
    Watchdog watchdog(60.0, "three lanes");
    runBlocks(24);
    // Blocks still in flight are not collected once the framework stops.
    stopFramePath(fw);

    const int32_t written = RingState::writePos(*history->rings().compositeRing[1]).load();
    ASSERT_GE(written, 18 * hop);
    ASSERT_EQ(written % hop, 0);
    const float* composite = storageOf(history->rings().compositeRing[1]);
    const float* input = storageOf(history->rings().inputViewRing[0]);
    ASSERT_EQ(RingState::writePos(*history->rings().inputViewRing[0]).load(), written);
    for (int32_t q = 0; q < written; ++q) {
        ASSERT_EQ(composite[q], viewSample(lowSines, q, hop, 1)) << q;
        ASSERT_EQ(input[q], inputSample(q - hop, 0)) << q;
    }
    // Every block's row was published with its own ring positions.
    for (int32_t row = 0; row < 8; ++row)
        EXPECT_EQ(RingState::slotPos(*history->rings().compositeRing[1])[row].load() % hop, 0) << row;
}

TEST_F(CollectFeedsTest, WithoutCompositeOutputTheCompositeRingsShowTheInputView)
{
    build(geometryAt(48000.0f), false);
    fw->outputGain = 1.5f;
    fw->outputMode = 0;
    fw->metering.liveLoudness = true;
    TiltFilter tilt;
    fw->switches.tiltMeter = true;
    fw->switches.tiltFilter = &tilt;
    const int32_t blocks = 4;
    runBlocks(blocks);
    const int32_t samples = blocks * hop;

    const float* s1 = storageOf(history->rings().compositeRing[1]);
    ASSERT_EQ(RingState::writePos(*history->rings().compositeRing[1]).load(), samples);
    for (int32_t q = 0; q < samples; ++q) ASSERT_EQ(s1[q], 1.5f * inputSample(q - hop, 1)) << q;
    EXPECT_EQ(RingState::writePos(*history->rings().compositeRing[0]).load(),
              896 * (1 + (samples - 256) / 224));
    // Nothing of the composite part ran.
    EXPECT_EQ(RingState::writePos(*history->rings().compositeScopeRing).load(), 0);
    EXPECT_EQ(RingState::chunkFill(*history->rings().compositeScopeRing), 0);
    EXPECT_EQ(RingState::writePos(*history->rings().tiltInputRing).load(), 0);
    EXPECT_EQ(RingState::writePos(*history->rings().tiltOutputRing).load(), 0);
    EXPECT_EQ(fw->loudnessMeter->inputRate, -1);
}

TEST_F(CollectFeedsTest, TiltViewFiltersChannelZeroAndSwitchesToTheAlternateOutput)
{
    build(geometryAt(48000.0f));
    source.first = lowSines;
    source.second = otherSines;
    source.active = true;
    TiltFilter tilt;
    tilt.setSections(0.0005f, 0.0002f, false);
    fw->switches.tiltMeter = true;
    fw->switches.tiltFilter = &tilt;
    const int32_t blocks = 5;
    runBlocks(blocks);

    // From the third block on, the alternate composite output is shown.
    TiltFilter reference;
    reference.setSections(0.0005f, 0.0002f, false);
    const float* in = storageOf(history->rings().tiltInputRing);
    const float* out = storageOf(history->rings().tiltOutputRing);
    for (int32_t b = 0; b < blocks; ++b) {
        reference.setSampleRate(48000.0f);
        reference.updateCoefficients();
        const Signal shown = b < 2 ? lowSines : otherSines;
        for (int32_t j = 0; j < hop; ++j) {
            const int32_t q = b * hop + j;
            const float x = viewSample(shown, q, hop, 0);
            ASSERT_EQ(in[q], x) << q;
            ASSERT_EQ(out[q], reference.processSample(0, x)) << q;
        }
        EXPECT_EQ(RingState::slotPos(*history->rings().tiltInputRing)[b].load(), (b + 1) * hop);
        EXPECT_EQ(RingState::slotPos(*history->rings().tiltOutputRing)[b].load(), (b + 1) * hop);
    }
    EXPECT_EQ(fw->lanes[0]->compositeActiveCount, 2);
    // The composite rings keep the first composite output.
    EXPECT_EQ(storageOf(history->rings().compositeRing[1])[4 * hop + 7],
              viewSample(lowSines, 4 * hop + 7, hop, 1));
}

// ---- Publication ----

TEST_F(CollectFeedsTest, PublishesTheBlockRowWithRingLinksAndDelays)
{
    build(geometryAt(48000.0f));
    const int32_t blocks = 3;
    runBlocks(blocks);

    EXPECT_EQ(record->rings.inputRaw[1], history->rings().inputRaw[1]);
    EXPECT_EQ(record->rings.inputB[0], history->rings().inputB[0]);
    EXPECT_EQ(record->rings.inputScopeRing, history->rings().inputScopeRing);
    EXPECT_EQ(record->rings.compositeRing[0], history->rings().compositeRing[0]);
    EXPECT_EQ(record->rings.outputViewRing[1], history->rings().outputViewRing[1]);
    EXPECT_EQ(record->rings.compositeScopeRing, history->rings().compositeScopeRing);

    // The decimated frame's overlap (2,048 at 48 kHz); the chain front's
    // rings half of it.
    for (int c = 0; c < 2; ++c) {
        EXPECT_FLOAT_EQ(RingState::delaySeconds(*history->rings().inputRaw[c]), 2048.0f / 48000.0f);
        EXPECT_FLOAT_EQ(RingState::delaySeconds(*history->rings().inputA[c]), 2048.0f / 48000.0f);
        EXPECT_FLOAT_EQ(RingState::delaySeconds(*history->rings().inputB[c]), 2048.0f / 48000.0f);
    }
    EXPECT_FLOAT_EQ(RingState::delaySeconds(*history->rings().frontEndRing), 1024.0f / 48000.0f);
    EXPECT_FLOAT_EQ(RingState::delaySeconds(*history->rings().ringArray[20]), 1024.0f / 48000.0f);
    EXPECT_EQ(RingState::delaySeconds(*history->rings().inputViewRing[0]), 0.0f);

    // Every view's backlog grew by one block duration per block, and every
    // ring's display position is its slot of the last block.
    for (int v = 0; v < kDisplayViews; ++v)
        EXPECT_NEAR(history->backlog(v), blocks * 2048.0f / 48000.0f, 1e-6f) << v;
    EXPECT_EQ(RingState::displayPos(*history->rings().outputViewRing[0]).load(), blocks * hop);
}

TEST_F(CollectFeedsTest, NoDisplayRecordMeansNoPublication)
{
    build(geometryAt(48000.0f));
    fw->displayRecord = nullptr;
    runBlocks(3);
    EXPECT_EQ(record->rings.inputRaw[0], nullptr);
    EXPECT_EQ(history->backlog(0), 0.0f);
    EXPECT_EQ(RingState::delaySeconds(*history->rings().inputRaw[0]), 0.0f);
    // The rings themselves are still fed.
    EXPECT_EQ(RingState::writePos(*history->rings().outputViewRing[0]).load(), 3 * hop);
}

// ---- No allocation ----

TEST_F(CollectFeedsTest, CollectingABlockAllocatesNothing)
{
    build(BlockParameters());
    source.first = [](int64_t t, int c) {
        return static_cast<float>((c ? 8000.0 : 9000.0) * std::sin(kTwoPi * 1000.0 * t / 176400.0)) +
               static_cast<float>(3000.0 * std::sin(kTwoPi * 38000.0 * t / 176400.0));
    };
    source.second = source.first;
    source.active = true;
    TiltFilter tilt;
    fw->switches.tiltMeter = true;
    fw->switches.tiltFilter = &tilt;
    fw->metering.liveLoudness = true;
    fw->metering.rmsHistory = true;
    fw->metering.levelHistory = true;
    fw->metering.levelHistoryStereo = false;
    RecordingLevelHistory level;
    auto rms = std::make_unique<RmsHistory>();
    rms->setRate(176400.0f);
    fw->levelHistory = &level;
    fw->rmsHistory = rms.get();

    runBlocks(3);  // rates set, tables filled, rings sized
    testsupport::resetCountedThreadAllocations();
    testsupport::countThisThread(true);
    runBlocks(6);
    testsupport::countThisThread(false);
    EXPECT_EQ(testsupport::countedThreadAllocations(), 0);
    EXPECT_GT(fw->loudnessMeter->meter->blockCount(), 0);
    EXPECT_GT(level.compositeEnergy, 0.0);

    fw->levelHistory = nullptr;
    fw->rmsHistory = nullptr;
}

// The multiplex at 192 kHz: carrier synthesis with RDS2, encoding, the
// composite rings and the RF spectrum display of every block, without an
// allocation once running.
TEST_F(CollectFeedsTest, MultiplexBlocksAndTheirRfDisplayAllocateNothing)
{
    BlockParameters p;
    p.fftOrder = 12;
    p.ioLength = 16384;
    p.ioOverlap = 8192;
    p.decimatedLength = p.processingLength = 4096;
    p.decimatedOverlap = p.processingOverlap = 2048;
    p.ioRate = p.compositeRate = 192000.0f;
    p.decimatedRate = p.processingRate = 48000.0f;
    p.ioFactor = p.compositeFactor = 4;
    p.channels = 2;
    build(p);
    ProcessingThread::blockProbe = nullptr;  // the stage's own outputs

    ProcessorSettings* settings = ProcessorSettings::create();
    ASSERT_NE(settings, nullptr);
    settings->setDefaults();
    FmOutputSettings& fm = settings->fm;
    fm.enabled = fm.stereoEncoder = fm.rdsEncoder = fm.rds2Encoder = 1;
    FftWorkMemory first, second;
    ASSERT_TRUE(first.allocate(true));
    ASSERT_TRUE(second.allocate(false));
    {
        AlignedPtr<StereoEncoder> encoder = StereoEncoder::create(first, second);
        AlignedPtr<RdsGenerator> generator = makeAligned<RdsGenerator>();
        ASSERT_NE(generator, nullptr);
        ASSERT_NE(encoder, nullptr);
        generator->setRdsEnabled(true);
        generator->setStereo(true);
        generator->setRate(192000.0f);
        fw->settings = settings;
        fw->encoder = encoder.get();
        fw->rdsGenerator = generator.get();
        FrameSwitches& sw = fw->switches;
        sw.compositeGeneration = sw.compositeFlag = sw.stereo = sw.rds = true;
        sw.compositeGain = 1.0f;
        path->chain->snapshot.compositeClipperInMpx = 0;
        path->chain->snapshot.compositeDecimated = 1;
        fw->metering.rfSpectrum = true;
        history->rfMask()->setRate(192000.0f);

        runBlocks(4);  // tables, carrier tables, DFT-free geometry
        testsupport::resetCountedThreadAllocations();
        testsupport::countThisThread(true);
        runBlocks(6);
        testsupport::countThisThread(false);
        EXPECT_EQ(testsupport::countedThreadAllocations(), 0);
        EXPECT_GT(history->rfMask()->frameCount(), 10);
        EXPECT_TRUE(EncoderState::encoderActive(*encoder));

        // The frame path stops before the encoder and generator go.
        stopFramePath(fw);
        fw->encoder = nullptr;
        fw->rdsGenerator = nullptr;
        fw->settings = nullptr;
    }
    first.release();
    second.release();
    ProcessorSettings::destroy(settings);
}

}  // namespace
