// The fixture of the collect step's feed tests (CollectFeedsTest.cpp and
// the Collect*Test.cpp files beside it): the framework with the pass-through
// chain, the geometries, the composite signals that the block probe writes
// into the lane's composite outputs, and a level history that records what
// it received.
#pragma once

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
#include "dsp/DisplayRingState.h"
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

namespace velorin::collectfeeds {

using namespace frametest;

inline constexpr double kTwoPi = 6.283185307179586;

// ---- Geometries ----

inline BlockParameters geometryAt(float rate)
{
    BlockParameters p = unityGeometry();
    p.ioRate = p.compositeRate = p.decimatedRate = p.processingRate = rate;
    return p;
}

// Composite at 4 x the decimated rate, I/O likewise: 16,384-sample
// composite blocks with a hop of 8,192.
inline BlockParameters fourTimes(float decimatedRate)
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
inline CompositeSource source;

inline void fillComposite(float* block, const AnalysisTableSpec& spec, int64_t start, Signal signal)
{
    const int32_t overlap = spec.overlap;
    const int32_t hop = spec.frameLength - overlap;
    for (int c = 0; c < 2; ++c) {
        float* channel = block + 25088 * c;
        for (int32_t k = 0; k < overlap; ++k) channel[k] = 0.0f;
        for (int32_t k = 0; k < hop; ++k) channel[overlap + k] = signal ? signal(start + k, c) : 0.0f;
    }
}

inline void compositeProbe(ProcessingThread* lane, int32_t point)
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
inline float viewSample(Signal signal, int64_t t, int32_t hop, int channel)
{
    return t < hop || !signal ? 0.0f : signal(t - hop, channel);
}

inline float lowSines(int64_t t, int c)
{
    const double x = static_cast<double>(t) / 48000.0;
    return static_cast<float>(c ? 4000.0 * std::sin(kTwoPi * 1234.0 * x + 0.3)
                                : 6000.0 * std::sin(kTwoPi * 500.0 * x));
}

inline float otherSines(int64_t t, int c)
{
    const double x = static_cast<double>(t) / 48000.0;
    return static_cast<float>(c ? 2000.0 * std::sin(kTwoPi * 300.0 * x)
                                : 5000.0 * std::sin(kTwoPi * 777.0 * x + 1.0));
}

inline float constants(int64_t, int c)
{
    return c ? -500.0f : 1000.0f;
}
inline float inputConstants(int64_t t, int c)
{
    return t < 0 ? 0.0f : (c ? 2000.0f : 3000.0f);
}

// The storage of a ring (no growth happens in these tests).
inline const float* storageOf(const DisplayRing* ring)
{
    return RingState::buffer(*ring).load()->storage;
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

}  // namespace velorin::collectfeeds
