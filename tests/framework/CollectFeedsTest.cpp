// The collect step's feeds after the hand-back: the views of a collected
// block in the display rings, the publication, the live loudness and the
// level and RMS histories, run through the framework with the pass-through
// chain. A block probe writes known composite signals into the lane's
// composite outputs after its composite output stage, so that the composite view of block k is the segment
// k - 1 of the signal (the first block shows silence).
//
// The test thread's allocations are counted while asked to, to show that
// collecting a block allocates nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "FrameWorkTestSupport.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "core/AlignedAlloc.h"
#include "dsp/AnalysisTables.h"
#include "dsp/DisplayHistory.h"
#include "dsp/DisplayRecord.h"
#include "dsp/LevelHistoryFeed.h"
#include "dsp/LoudnessMeter.h"
#include "dsp/PhaseRotator.h"
#include "dsp/RfSpectrumMask.h"
#include "dsp/RmsHistory.h"
#include "dsp/TiltFilter.h"
#include "engine/CollectMeters.h"
#include "engine/ProcessingThread.h"
#include "engine/ProcessorTeardown.h"
#include "fm/RdsGenerator.h"
#include "fm/StereoEncoder.h"
#include "support/AllocationCounter.h"

using namespace velorin;

using namespace frametest;

namespace {

constexpr double kTwoPi = 6.283185307179586;

// ---- Geometries ----

BlockParameters geometryAt(float rate)
{
    BlockParameters p = unityGeometry();
    p.ioRate = p.compositeRate = p.decimatedRate = p.processingRate = rate;
    return p;
}

// Composite at 4 x the decimated rate, I/O likewise: 16,384-sample
// composite blocks with a hop of 8,192.
BlockParameters fourTimes(float decimatedRate)
{
    BlockParameters p;
    p.decimatedRate = p.processingRate = decimatedRate;
    p.ioRate = p.compositeRate = 4.0f * decimatedRate;
    return p;
}

// ---- Composite signals written by the block probe ----

using Signal = float (*)(int64_t t, int channel);

struct CompositeSource {
    Signal first = nullptr;   // compositeOutput1 (ring 0)
    Signal second = nullptr;  // compositeOutput2 (ring 1)
    float chainScale = 1.0f;  // applied to the processing block at point 1
    bool active = false;      // the lane's compositeActive
};
CompositeSource source;

void fillComposite(float* block, const AnalysisTableSpec& spec, int64_t start, Signal signal)
{
    const int32_t overlap = spec.overlap;
    const int32_t hop = spec.frameLength - overlap;
    for (int c = 0; c < 2; ++c) {
        float* channel = block + 25088 * c;
        for (int32_t k = 0; k < overlap; ++k) channel[k] = 0.0f;
        for (int32_t k = 0; k < hop; ++k) channel[overlap + k] = signal ? signal(start + k, c) : 0.0f;
    }
}

void compositeProbe(ProcessingThread* lane, int32_t point)
{
    if (point == 1 && source.chainScale != 1.0f) {
        for (int32_t i = 0; i < 2 * 4224; ++i) lane->chainBlock[i] *= source.chainScale;
    }
    if (point != 3) return;
    // The block's number from its start in the input ring (one hop before
    // the first block's end): lanes may run blocks at the same time.
    const AnalysisTableSpec& spec = *lane->compositeSpec;
    const int32_t ioHop = lane->params.ioLength - lane->params.ioOverlap;
    const int64_t block = ((lane->outputPosition + ioHop) % kRingFrames) / ioHop;
    const int64_t start = block * spec.hop;
    fillComposite(lane->compositeOutput1, spec, start, source.first);
    fillComposite(lane->compositeOutput2, spec, start, source.second);
    if (source.active) lane->compositeActive = true;
}

// Sample t of the composite view stream (which lags the signal by one hop).
float viewSample(Signal signal, int64_t t, int32_t hop, int channel)
{
    return t < hop || !signal ? 0.0f : signal(t - hop, channel);
}

float lowSines(int64_t t, int c)
{
    const double x = static_cast<double>(t) / 48000.0;
    return static_cast<float>(c ? 4000.0 * std::sin(kTwoPi * 1234.0 * x + 0.3)
                                : 6000.0 * std::sin(kTwoPi * 500.0 * x));
}

float otherSines(int64_t t, int c)
{
    const double x = static_cast<double>(t) / 48000.0;
    return static_cast<float>(c ? 2000.0 * std::sin(kTwoPi * 300.0 * x)
                                : 5000.0 * std::sin(kTwoPi * 777.0 * x + 1.0));
}

float constants(int64_t, int c)
{
    return c ? -500.0f : 1000.0f;
}
float inputConstants(int64_t t, int c)
{
    return t < 0 ? 0.0f : (c ? 2000.0f : 3000.0f);
}

// The storage of a ring (no growth happens in these tests).
const float* storageOf(const DisplayRing* ring)
{
    return ring->buffer.load()->storage;
}

// A level history that records what its two inputs received.
class RecordingLevelHistory : public LevelHistoryFeed {
public:
    void meterSample(float left, float right) override
    {
        ++pairs;
        lastLeft = left;
        lastRight = right;
    }
    void meterComposite(const float* x, int32_t count) override
    {
        compositeSamples += count;
        for (int32_t j = 0; j < count; ++j) compositeEnergy += static_cast<double>(x[j]) * x[j];
    }
    void meterProgrammeShare(const float* /*x*/, const float* programme, int32_t count) override
    {
        programmeSamples += count;
        for (int32_t j = 0; j < count; ++j)
            programmeEnergy += static_cast<double>(programme[j]) * programme[j];
    }
    int64_t pairs = 0;
    float lastLeft = 0.0f;
    float lastRight = 0.0f;
    int64_t compositeSamples = 0;
    double compositeEnergy = 0.0;
    int64_t programmeSamples = 0;
    double programmeEnergy = 0.0;
};

// The framework with the pass-through chain, by default with lane count 0
// (every block is collected inside processFrame), a display history and a
// display record.
class CollectFeedsTest : public ::testing::Test {
protected:
    void build(const BlockParameters& params, bool composite = true, int32_t lanes = 0)
    {
        source = CompositeSource();
        path = std::make_unique<FramePath>(params, lanes);
        ASSERT_TRUE(path->framework && path->chain);
        fw = path->framework;
        hop = params.ioLength - params.ioOverlap;
        for (FftWorkMemory& r : records) r.fftBuffer = allocFftWorkBuffer();
        history = std::make_unique<DisplayHistory>(records, &phaseSettings);
        record = static_cast<DisplayRecord*>(allocAligned64(sizeof(DisplayRecord)));
        ASSERT_NE(record, nullptr);
        std::memset(&record->rings, 0, sizeof record->rings);
        resetMeterHistories(record);
        fw->displayHistory = history.get();
        fw->displayRecord = record;
        path->chain->snapshot.compositeClipperInMpx = composite ? 1 : 0;
        ProcessingThread::blockProbe = compositeProbe;
    }

    void TearDown() override
    {
        ProcessingThread::blockProbe = nullptr;
        path.reset();
        history.reset();
        free(record);
        record = nullptr;
        for (FftWorkMemory& r : records) r.release();
    }

    void runBlocks(int32_t blocks) { path->run(static_cast<int64_t>(blocks) * hop, nullptr); }

    std::unique_ptr<FramePath> path;
    FrameWork* fw = nullptr;
    int32_t hop = 0;
    FftWorkMemory records[7];
    PhaseRotatorSettings phaseSettings;
    std::unique_ptr<DisplayHistory> history;
    DisplayRecord* record = nullptr;
};

// ---- Display rings ----

TEST_F(CollectFeedsTest, CompositeViewFillsItsRingsAndOversamplesChannelZero)
{
    build(geometryAt(48000.0f));
    source.first = lowSines;
    const int32_t blocks = 6;
    runBlocks(blocks);
    const int32_t samples = blocks * hop;

    // Ring 1 takes the view as it is, block by block.
    const DisplayRing* plain = history->compositeRing[1];
    ASSERT_EQ(plain->oversampling, 1);
    EXPECT_EQ(plain->writePos.load(), samples);
    for (int32_t row = 0; row < blocks; ++row) EXPECT_EQ(plain->slotPos[row].load(), (row + 1) * hop) << row;
    const float* s1 = storageOf(plain);
    for (int32_t t = 0; t < samples; ++t) ASSERT_EQ(s1[t], viewSample(lowSines, t, hop, 1)) << t;

    // Ring 0 and the composite scope: 896 values per full chunk (the first
    // after 256 samples, then every 224), a quarter of the amplitude.
    const int32_t chunks = 1 + (samples - 256) / 224;
    for (const DisplayRing* ring : {history->compositeRing[0], history->compositeScopeRing}) {
        ASSERT_EQ(ring->oversampling, 4);
        EXPECT_EQ(ring->writePos.load(), 896 * chunks);
        EXPECT_EQ(ring->chunkFill, 32 + (samples - 256) % 224);
        EXPECT_EQ(ring->slotPos[blocks - 1].load(), 896 * chunks);
    }
    const float* s0 = storageOf(history->compositeRing[0]);
    const float* scope = storageOf(history->compositeScopeRing);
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
    EXPECT_EQ(history->inputScopeRing->writePos.load(), samples);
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
        EXPECT_EQ(history->compositeRing[0]->runCount, expected) << c.value;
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
            const float* in = storageOf(history->inputViewRing[c]);
            const float* out = storageOf(history->outputViewRing[c]);
            ASSERT_EQ(history->inputViewRing[c]->writePos.load(), samples);
            ASSERT_EQ(history->outputViewRing[c]->writePos.load(), samples);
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
        EXPECT_EQ(history->compositeRing[1]->writePos.load(), samples);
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
    for (const auto* pair : {history->inputViewRing, history->outputViewRing, history->compositeRing}) {
        EXPECT_GT(pair[0]->writePos.load(), 0);
        EXPECT_EQ(pair[1]->writePos.load(), 0);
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

    const int32_t written = history->compositeRing[1]->writePos.load();
    ASSERT_GE(written, 18 * hop);
    ASSERT_EQ(written % hop, 0);
    const float* composite = storageOf(history->compositeRing[1]);
    const float* input = storageOf(history->inputViewRing[0]);
    ASSERT_EQ(history->inputViewRing[0]->writePos.load(), written);
    for (int32_t q = 0; q < written; ++q) {
        ASSERT_EQ(composite[q], viewSample(lowSines, q, hop, 1)) << q;
        ASSERT_EQ(input[q], inputSample(q - hop, 0)) << q;
    }
    // Every block's row was published with its own ring positions.
    for (int32_t row = 0; row < 8; ++row)
        EXPECT_EQ(history->compositeRing[1]->slotPos[row].load() % hop, 0) << row;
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

    const float* s1 = storageOf(history->compositeRing[1]);
    ASSERT_EQ(history->compositeRing[1]->writePos.load(), samples);
    for (int32_t q = 0; q < samples; ++q) ASSERT_EQ(s1[q], 1.5f * inputSample(q - hop, 1)) << q;
    EXPECT_EQ(history->compositeRing[0]->writePos.load(), 896 * (1 + (samples - 256) / 224));
    // Nothing of the composite part ran.
    EXPECT_EQ(history->compositeScopeRing->writePos.load(), 0);
    EXPECT_EQ(history->compositeScopeRing->chunkFill, 0);
    EXPECT_EQ(history->tiltInputRing->writePos.load(), 0);
    EXPECT_EQ(history->tiltOutputRing->writePos.load(), 0);
    EXPECT_EQ(fw->loudnessMeter->inputRate, -1);
}

TEST_F(CollectFeedsTest, TiltViewFiltersChannelZeroAndSwitchesToTheAlternateOutput)
{
    build(geometryAt(48000.0f));
    source.first = lowSines;
    source.second = otherSines;
    source.active = true;
    TiltFilter tilt;
    tilt.firstValue = 0.0005f;
    tilt.secondValue = 0.0002f;
    tilt.sameValues = 0;
    fw->switches.tiltMeter = true;
    fw->switches.tiltFilter = &tilt;
    const int32_t blocks = 5;
    runBlocks(blocks);

    // From the third block on, the alternate composite output is shown.
    TiltFilter reference;
    reference.firstValue = 0.0005f;
    reference.secondValue = 0.0002f;
    reference.sameValues = 0;
    const float* in = storageOf(history->tiltInputRing);
    const float* out = storageOf(history->tiltOutputRing);
    for (int32_t b = 0; b < blocks; ++b) {
        reference.sampleRate = 48000.0f;
        reference.updateCoefficients();
        const Signal shown = b < 2 ? lowSines : otherSines;
        for (int32_t j = 0; j < hop; ++j) {
            const int32_t q = b * hop + j;
            const float x = viewSample(shown, q, hop, 0);
            ASSERT_EQ(in[q], x) << q;
            ASSERT_EQ(out[q], reference.processSample(0, x)) << q;
        }
        EXPECT_EQ(history->tiltInputRing->slotPos[b].load(), (b + 1) * hop);
        EXPECT_EQ(history->tiltOutputRing->slotPos[b].load(), (b + 1) * hop);
    }
    EXPECT_EQ(fw->lanes[0]->compositeActiveCount, 2);
    // The composite rings keep the first composite output.
    EXPECT_EQ(storageOf(history->compositeRing[1])[4 * hop + 7], viewSample(lowSines, 4 * hop + 7, hop, 1));
}

// ---- Publication ----

TEST_F(CollectFeedsTest, PublishesTheBlockRowWithRingLinksAndDelays)
{
    build(geometryAt(48000.0f));
    const int32_t blocks = 3;
    runBlocks(blocks);

    EXPECT_EQ(record->rings.inputRaw[1], history->inputRaw[1]);
    EXPECT_EQ(record->rings.inputB[0], history->inputB[0]);
    EXPECT_EQ(record->rings.inputScopeRing, history->inputScopeRing);
    EXPECT_EQ(record->rings.compositeRing[0], history->compositeRing[0]);
    EXPECT_EQ(record->rings.outputViewRing[1], history->outputViewRing[1]);
    EXPECT_EQ(record->rings.compositeScopeRing, history->compositeScopeRing);

    // The decimated frame's overlap (2,048 at 48 kHz); the chain front's
    // rings half of it.
    for (int c = 0; c < 2; ++c) {
        EXPECT_FLOAT_EQ(history->inputRaw[c]->delaySeconds, 2048.0f / 48000.0f);
        EXPECT_FLOAT_EQ(history->inputA[c]->delaySeconds, 2048.0f / 48000.0f);
        EXPECT_FLOAT_EQ(history->inputB[c]->delaySeconds, 2048.0f / 48000.0f);
    }
    EXPECT_FLOAT_EQ(history->frontEndRing->delaySeconds, 1024.0f / 48000.0f);
    EXPECT_FLOAT_EQ(history->ringArray[20]->delaySeconds, 1024.0f / 48000.0f);
    EXPECT_EQ(history->inputViewRing[0]->delaySeconds, 0.0f);

    // Every view's backlog grew by one block duration per block, and every
    // ring's display position is its slot of the last block.
    for (int v = 0; v < kDisplayViews; ++v)
        EXPECT_NEAR(history->backlog[v].load(), blocks * 2048.0f / 48000.0f, 1e-6f) << v;
    EXPECT_EQ(history->outputViewRing[0]->displayPos.load(), blocks * hop);
}

TEST_F(CollectFeedsTest, NoDisplayRecordMeansNoPublication)
{
    build(geometryAt(48000.0f));
    fw->displayRecord = nullptr;
    runBlocks(3);
    EXPECT_EQ(record->rings.inputRaw[0], nullptr);
    EXPECT_EQ(history->backlog[0].load(), 0.0f);
    EXPECT_EQ(history->inputRaw[0]->delaySeconds, 0.0f);
    // The rings themselves are still fed.
    EXPECT_EQ(history->outputViewRing[0]->writePos.load(), 3 * hop);
}

// ---- Live loudness ----

// The meter's window levels after the same stream went into a second live
// meter directly (at 48 kHz, or through its own converters at the rate).
void expectSameAsDirect(const LoudnessMeter& framework, float rate, Signal signal, int32_t hop,
                        int64_t samples)
{
    LoudnessMeter* direct = LoudnessMeter::createLive();
    ASSERT_NE(direct, nullptr);
    if (rate != 48000.0f) {
        LoudnessMeter::setSampleRate(direct->channels[0].resampler, 4, true, rate);
        LoudnessMeter::setSampleRate(direct->channels[1].resampler, 4, false, rate);
    }
    for (int64_t t = 0; t < samples; ++t) {
        for (int c = 0; c < 2; ++c) {
            const float x = viewSample(signal, t, hop, c);
            if (rate == 48000.0f)
                direct->filterSample48kLive(c, 2, x);
            else
                direct->channels[c].resampler->process(
                    x, [&](float y) { direct->filterSample48kLive(c, 2, y); });
        }
    }
    EXPECT_GT(direct->blockCount(), 3);
    EXPECT_EQ(framework.blockCount(), direct->blockCount());
    for (int w = 0; w < LoudnessMeter::kWindowCount; ++w)
        EXPECT_EQ(framework.windowLevels[w], direct->windowLevels[w]) << w;
    LoudnessMeter::destroy(direct);
}

TEST_F(CollectFeedsTest, LiveLoudnessAgreesWithTheMeterFedDirectly)
{
    for (const float rate : {48000.0f, 44100.0f}) {
        build(geometryAt(rate));
        source.first = lowSines;
        fw->metering.liveLoudness = true;
        runBlocks(24);
        EXPECT_EQ(fw->loudnessMeter->inputRate, static_cast<int32_t>(rate));
        expectSameAsDirect(*fw->loudnessMeter->meter, rate, lowSines, hop, 24 * hop);
        TearDown();
    }
}

float tone1k192(int64_t t, int c)
{
    return (c ? 7000.0f : 9000.0f) * static_cast<float>(std::sin(kTwoPi * 1000.0 * t / 192000.0));
}
float tone1k48(int64_t t, int c)
{
    return (c ? 7000.0f : 9000.0f) * static_cast<float>(std::sin(kTwoPi * 1000.0 * t / 48000.0));
}

TEST_F(CollectFeedsTest, LiveLoudnessAtFourTimes48kHzMatchesTheToneAt48kHz)
{
    build(fourTimes(48000.0f));
    source.first = tone1k192;
    fw->metering.liveLoudness = true;
    runBlocks(16);
    EXPECT_EQ(fw->loudnessMeter->inputRate, 48000);
    EXPECT_EQ(fw->loudnessMeter->step, 4);

    LoudnessMeter* direct = LoudnessMeter::createLive();
    for (int64_t t = 0; t < 16 * hop / 4; ++t)
        for (int c = 0; c < 2; ++c) direct->filterSample48kLive(c, 2, viewSample(tone1k48, t, hop / 4, c));
    const LoudnessMeter& m = *fw->loudnessMeter->meter;
    EXPECT_EQ(m.blockCount(), direct->blockCount());
    for (int w = 0; w < 2; ++w) EXPECT_NEAR(m.windowLoudness(w), direct->windowLoudness(w), 0.02) << w;
    LoudnessMeter::destroy(direct);
}

// A tone of the given frequency at 176.4 kHz on both composite channels.
void setToneAt176k(double hz)
{
    static double frequency;
    frequency = hz;
    source.first = [](int64_t t, int) {
        return static_cast<float>(10000.0 * std::sin(kTwoPi * frequency * t / 176400.0));
    };
}

TEST_F(CollectFeedsTest, SubcarrierTonesDoNotMoveTheLiveLoudness)
{
    struct Case {
        double hz;
        bool heard;
    };
    const Case cases[] = {
        {1000.0, true}, {15000.0, true}, {38000.0, false}, {57000.0, false}, {76000.0, false}};
    float heardLevel = 0.0f;
    for (const Case& c : cases) {
        build(BlockParameters());
        setToneAt176k(c.hz);
        fw->metering.liveLoudness = true;
        runBlocks(16);
        const LiveLoudnessMeter& live = *fw->loudnessMeter;
        EXPECT_EQ(live.inputRate, 44100);
        EXPECT_EQ(live.step, 4);
        ASSERT_GT(live.meter->blockCount(), 2) << c.hz;
        const float lufs = live.meter->windowLoudness(0);
        if (c.heard) {
            // A 10,000 peak sine on both channels: about -10 LUFS.
            EXPECT_GT(lufs, -14.0f) << c.hz;
            heardLevel = lufs;
        } else {
            // Below the absolute gate; without the low-pass the 38 kHz tone
            // would fold to 6.1 kHz and read about as loud as the 1 kHz one.
            EXPECT_LT(lufs, -80.0f) << c.hz;
        }
        TearDown();
    }
    EXPECT_NE(heardLevel, 0.0f);
}

TEST_F(CollectFeedsTest, LiveLoudnessIsFedOnlyWhenSwitchedOn)
{
    build(geometryAt(48000.0f));
    source.first = lowSines;
    runBlocks(12);
    EXPECT_EQ(fw->loudnessMeter->inputRate, -1);
    EXPECT_EQ(fw->loudnessMeter->meter->blockCount(), 0);
}

TEST(LiveLoudnessLowPass, PassesTheKeptBandAndStopsWhatWouldFold)
{
    LiveLoudnessMeter* live = LiveLoudnessMeter::create();
    ASSERT_NE(live, nullptr);
    for (const int32_t step : {2, 4, 8}) {
        live->designLowPass(step);
        ASSERT_GT(live->tapCount, 0);
        ASSERT_EQ(live->tapCount % 2, 1);
        // Response at frequency f (relative to the kept rate) by direct
        // evaluation of the taps.
        auto gainAt = [&](double f) {
            double re = 0.0, im = 0.0;
            for (int32_t k = 0; k < live->tapCount; ++k) {
                re += live->taps[k] * std::cos(kTwoPi * f / step * k);
                im += live->taps[k] * std::sin(kTwoPi * f / step * k);
            }
            return std::sqrt(re * re + im * im);
        };
        EXPECT_NEAR(gainAt(0.0), 1.0, 1e-6) << step;
        for (double f = 0.0; f <= 0.4; f += 0.01) EXPECT_NEAR(gainAt(f), 1.0, 1e-3) << step << " " << f;
        for (double f = 0.5; f <= step * 0.5; f += 0.013)
            EXPECT_LT(gainAt(f), 1e-4) << step << " " << f;  // -80 dB
    }
    live->designLowPass(1);
    EXPECT_EQ(live->tapCount, 0);
    LiveLoudnessMeter::destroy(live);
}

// ---- Level and RMS histories ----

struct HistoryCase {
    const char* name;
    bool composite;
    bool rms, level, stereo, compositeMetering;
    uint8_t source;
    int32_t sourceValue;
    enum Level { None, CompositeStereo, CompositeMono, OutputStereo } levelFrom;
    enum Rms { Cleared, FromComposite, FromOutput, Untouched } rmsFrom;
    bool stereoAfter;
};

class HistoryDecisionTest : public CollectFeedsTest, public ::testing::WithParamInterface<HistoryCase> {};

TEST_P(HistoryDecisionTest, FeedsTheViewTheFlagsSelect)
{
    const HistoryCase& k = GetParam();
    build(geometryAt(48000.0f), k.composite);
    source.first = constants;
    path->signal = inputConstants;
    fw->outputMode = 0;
    fw->outputGain = 1.0f;

    RecordingLevelHistory level;
    auto rms = std::make_unique<RmsHistory>();
    rms->rate = 48000.0f;
    for (int i = 0; i < 2048; ++i) rms->addSample(100.0f);
    const int64_t seeded = rms->total.load();
    ASSERT_GT(seeded, 0);
    ASSERT_EQ(rms->filled.load(), 2);

    fw->levelHistory = &level;
    fw->rmsHistory = rms.get();
    MeterSwitches& m = fw->metering;
    m.rmsHistory = k.rms;
    m.levelHistory = k.level;
    m.levelHistoryStereo = k.stereo;
    m.compositeMetering = k.compositeMetering;
    m.meteringSource = k.source;
    m.meteringSourceValue = k.sourceValue;

    const int32_t blocks = 4;
    runBlocks(blocks);
    const int64_t samples = static_cast<int64_t>(blocks) * hop;

    switch (k.levelFrom) {
    case HistoryCase::None:
        EXPECT_EQ(level.pairs, 0);
        EXPECT_EQ(level.compositeSamples, 0);
        break;
    case HistoryCase::CompositeStereo:
        EXPECT_EQ(level.pairs, samples);
        EXPECT_EQ(level.lastLeft, 1000.0f);
        EXPECT_EQ(level.lastRight, -500.0f);
        EXPECT_EQ(level.compositeSamples, 0);
        break;
    case HistoryCase::CompositeMono:
        EXPECT_EQ(level.pairs, 0);
        EXPECT_EQ(level.compositeSamples, samples);
        EXPECT_EQ(level.programmeSamples, 0);  // no multiplex was built
        // The first block's view is silent.
        EXPECT_NEAR(level.compositeEnergy, (samples - hop) * 1e6, (samples - hop) * 1e6 * 1e-3);
        break;
    case HistoryCase::OutputStereo:
        EXPECT_EQ(level.pairs, samples);
        EXPECT_NEAR(level.lastLeft, 3000.0f, 0.05f);
        EXPECT_NEAR(level.lastRight, 2000.0f, 0.05f);
        break;
    }

    const int32_t last = rms->writeIndex - 1;
    switch (k.rmsFrom) {
    case HistoryCase::Cleared:
        EXPECT_EQ(rms->total.load(), 0);
        EXPECT_EQ(rms->filled.load(), 0);
        break;
    case HistoryCase::Untouched:
        EXPECT_EQ(rms->total.load(), seeded);
        EXPECT_EQ(rms->filled.load(), 2);
        break;
    case HistoryCase::FromComposite:
        EXPECT_EQ(rms->filled.load(), 2 + samples / 1024);
        EXPECT_EQ(rms->ring[last], 1024 * 1000000LL);
        break;
    case HistoryCase::FromOutput:
        EXPECT_EQ(rms->filled.load(), 2 + samples / 1024);
        EXPECT_NEAR(static_cast<double>(rms->ring[last]), 1024 * 9e6, 1024 * 9e6 * 1e-4);
        break;
    }
    EXPECT_EQ(m.levelHistoryStereo, k.stereoAfter);

    fw->levelHistory = nullptr;
    fw->rmsHistory = nullptr;
}

using H = HistoryCase;
INSTANTIATE_TEST_SUITE_P(Flags, HistoryDecisionTest,
                         ::testing::Values(H{"stereo_from_composite", true, true, true, true, false, 0, 0,
                                             H::CompositeStereo, H::FromComposite, true},
                                           H{"source_selects_output", true, true, true, true, false, 1, 0,
                                             H::OutputStereo, H::FromOutput, true},
                                           H{"composite_metering_keeps_composite", true, true, true, true,
                                             true, 1, 0, H::CompositeStereo, H::FromComposite, true},
                                           H{"negative_source_value_keeps_composite", true, true, true, true,
                                             false, 1, -1, H::CompositeStereo, H::FromComposite, true},
                                           H{"mono_from_composite_even_with_source", true, true, true, false,
                                             false, 1, 3, H::CompositeMono, H::FromOutput, false},
                                           H{"rms_off_clears_and_makes_stereo", true, false, true, false,
                                             false, 0, 0, H::CompositeStereo, H::Cleared, true},
                                           H{"all_off_clears_rms", true, false, false, true, false, 0, 0,
                                             H::None, H::Cleared, false},
                                           H{"rms_off_stereo_from_output", true, false, true, false, false, 1,
                                             0, H::OutputStereo, H::Cleared, true},
                                           H{"no_composite_level_from_output", false, true, true, true, false,
                                             0, 0, H::OutputStereo, H::Untouched, true},
                                           H{"no_composite_rms_left_alone", false, false, false, true, false,
                                             0, 0, H::None, H::Untouched, true}),
                         [](const ::testing::TestParamInfo<HistoryCase>& info) {
                             return std::string(info.param.name);
                         });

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
    rms->rate = 176400.0f;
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
        AlignedPtr<RdsGenerator> generator = makeAligned<RdsGenerator>("test");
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
        history->rfMask->setRate(192000.0f);

        runBlocks(4);  // tables, carrier tables, DFT-free geometry
        testsupport::resetCountedThreadAllocations();
        testsupport::countThisThread(true);
        runBlocks(6);
        testsupport::countThisThread(false);
        EXPECT_EQ(testsupport::countedThreadAllocations(), 0);
        EXPECT_GT(history->rfMask->frameCounter, 10);
        EXPECT_TRUE(encoder->encoderActive);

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
