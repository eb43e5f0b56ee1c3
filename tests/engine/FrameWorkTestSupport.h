// A framework over the pass-through chain for the frame-path tests: block
// geometries, a deterministic stereo test signal, the latency of a lane
// count and a watchdog that turns a hang into a failure.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "chain/ProcessingChain.h"
#include "core/AffinitySetting.h"
#include "core/FftSpecs.h"
#include "dsp/BlockParameters.h"
#include "engine/ChainConstruction.h"
#include "engine/FrameWork.h"
#include "engine/ProcessorTeardown.h"
#include "support/TestSupport.h"

namespace velorin {

namespace frametest {

// I/O rate = processing rate (44.1 kHz), factor 1: 4,096-frame blocks with
// a hop of 2,048.
inline BlockParameters unityGeometry()
{
    BlockParameters p;
    p.fftOrder = 12;
    p.ioLength = 4096;
    p.ioOverlap = 2048;
    p.decimatedLength = 4096;
    p.decimatedOverlap = 2048;
    p.processingLength = 4096;
    p.processingOverlap = 2048;
    p.ioRate = 44100.0f;
    p.compositeRate = 44100.0f;
    p.decimatedRate = 44100.0f;
    p.processingRate = 44100.0f;
    p.ioFactor = 1;
    p.compositeFactor = 1;
    p.channels = 2;
    return p;
}

// Output frame t is input frame t - latency: the block handed over at the
// end of a hop is read back once the lane after it is free again.
inline int32_t latencyOf(const BlockParameters& p, int32_t laneCount)
{
    const int32_t lanes = laneCount < 1 ? 1 : laneCount;
    const int32_t hop = p.ioLength - p.ioOverlap;
    return hop * lanes + p.ioOverlap - 1;
}

// Stereo input frame t: two different deterministic noise-like signals.
inline float inputSample(int64_t t, int channel)
{
    if (t < 0) return 0.0f;
    uint32_t s = static_cast<uint32_t>(t) * 2654435761u + (channel ? 0x9e3779b9u : 0x7f4a7c15u);
    s ^= s >> 15;
    s *= 2246822519u;
    s ^= s >> 13;
    return 12000.0f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
}

// Aborts the test program with a message when not cancelled in time.
class Watchdog {
public:
    Watchdog(double seconds, const char* what) : what_(what)
    {
        thread_ = std::thread([this, seconds] {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!cv_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return cancelled_; })) {
                fprintf(stderr, "Watchdog: %s did not finish in time\n", what_);
                std::abort();
            }
        });
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            cancelled_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

private:
    const char* what_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool cancelled_ = false;
    std::thread thread_;
};

// The framework, the pass-through chain and the placement tables they use.
struct FramePath {
    explicit FramePath(const BlockParameters& params, int32_t lanes)
    {
        ensureFftSpecs();
        for (AffinitySetting& setting : affinityTable) setting.cpu = kAffinityAllCpus;
        frameworkAffinity.cpu = kAffinityAllCpus;
        framework = createFrameWork(&frameworkAffinity);
        chain = createProcessingChain(affinityTable, false, nullptr, nullptr);
        if (!framework || !chain) return;
        framework->chain = chain;
        framework->laneCount = lanes;
        framework->blockParams = params;
        framework->inFlightParams = params;
        framework->outputGain = 1.0f;
        framework->outputMode = 2;
    }
    ~FramePath() { tearDownFramePath(framework, chain); }

    FramePath(const FramePath&) = delete;
    FramePath& operator=(const FramePath&) = delete;

    // Frames t0 .. t0 + count - 1 of the test signal; outputs appended.
    void run(int64_t t0, int64_t count, std::vector<float>* out)
    {
        const float zero[2] = {0.0f, 0.0f};
        for (int64_t t = t0; t < t0 + count; ++t) {
            float frame[2] = {signal(t, 0), signal(t, 1)};
            framework->processFrame(frame, zero);
            if (out) {
                out->push_back(frame[0]);
                out->push_back(frame[1]);
            }
        }
        next = t0 + count;
    }
    void run(int64_t count, std::vector<float>* out) { run(next, count, out); }

    float (*signal)(int64_t t, int channel) = inputSample;
    AffinitySetting affinityTable[25];
    AffinitySetting frameworkAffinity;
    FrameWork* framework = nullptr;
    ProcessingChain* chain = nullptr;
    int64_t next = 0;
};

// Largest |out(t) - in(t - delay)| over first <= t < last (both channels).
inline double maxDelayError(const std::vector<float>& out, int64_t base, int64_t first, int64_t last,
                            int32_t delay)
{
    double worst = 0.0;
    for (int64_t t = first; t < last; ++t) {
        for (int c = 0; c < 2; ++c) {
            const double d = std::fabs(static_cast<double>(out[2 * (t - base) + c]) -
                                       inputSample(t - delay, c));
            worst = std::max(worst, d);
        }
    }
    return worst;
}

}  // namespace frametest

}  // namespace velorin
