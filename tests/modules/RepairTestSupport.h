// Helpers of the repair module tests: one lane's framing of a frame geometry
// (analysis tables, scratch pool, two FFT work records), the framework's
// overlap-add around a block operation, and signal measures.
#pragma once

#include <semaphore.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "../support/TestSupport.h"
#include "core/ChainJobSlot.h"
#include "core/ScratchPool.h"
#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/FftWorkMemory.h"

namespace velorin {

constexpr int kPlanarStride = 4224;
constexpr double kTwoPi = 6.283185307179586;

// The framing a lane gives its modules for blocks of 2^order samples
// overlapping by `overlap`.
struct LaneFraming {
    explicit LaneFraming(int order, int overlap = -1, float rate = 44100.0f)
    {
        ensureFftSpecs();
        const int n = 1 << order;
        pool = ScratchPool::create();
        tables = AnalysisTables::create(4096);
        work[0].allocate(true);
        work[1].allocate(false);
        layout.frameLength = n;
        layout.overlap = layout.tailOverlap = overlap < 0 ? n / 2 : overlap;
        layout.fftOrder = order;
        layout.sampleRate = rate;
        layout.scratchPool = pool;
        layout.tables = tables;
        layout.refresh(0);
    }
    ~LaneFraming()
    {
        work[0].release();
        work[1].release();
        AnalysisTables::destroy(tables);
        ScratchPool::destroy(pool);
    }
    LaneFraming(const LaneFraming&) = delete;
    LaneFraming& operator=(const LaneFraming&) = delete;

    int length() const { return layout.frameLength; }
    int hop() const { return layout.frameLength - layout.overlap; }
    int freeBuffers() const
    {
        int free = 0;
        for (int i = 0; i < max_ss; ++i) free += pool->ss_inuse[i] ? 0 : 1;
        return free;
    }

    // A module call on `block` as the lane makes it.
    BlockContext context(float* block, int channels = 2, ChainJobSlot* worker = nullptr)
    {
        BlockContext c;
        c.block = block;
        c.channels = channels;
        c.pool = pool;
        c.info = &layout;
        c.work = &work[0];
        c.secondWork = &work[1];
        c.worker = worker;
        return c;
    }

    ScratchPool* pool = nullptr;
    AnalysisTables* tables = nullptr;
    FftWorkMemory work[2];
    AnalysisTableSpec layout;
};

// Holds buffers of a lane's pool until only `leftFree` are free; gives them
// back at the end of its scope.
struct PoolHog {
    PoolHog(LaneFraming& laneIn, int leftFree) : lane(laneIn)
    {
        while (lane.freeBuffers() > leftFree) taken.push_back(claim_ss(lane.pool));
    }
    ~PoolHog()
    {
        for (float* b : taken) release_ss(lane.pool, b);
    }
    LaneFraming& lane;
    std::vector<float*> taken;
};

// A channel-1 worker on a job slot: runs job(1) for every posted job.
struct SlotWorker {
    explicit SlotWorker(std::function<void(int)> jobIn) : job(std::move(jobIn))
    {
        slot.initSemaphores();
        thread = std::thread([this] {
            for (;;) {
                semWaitReporting(&slot.jobPosted);
                if (stop.load()) break;
                job(1);
                ++jobs;
                sem_post(&slot.jobDone);
            }
        });
    }
    ~SlotWorker()
    {
        stop = true;
        sem_post(&slot.jobPosted);
        thread.join();
        slot.destroySemaphores();
    }
    SlotWorker(const SlotWorker&) = delete;
    SlotWorker& operator=(const SlotWorker&) = delete;

    std::function<void(int)> job;
    ChainJobSlot slot;
    std::thread thread;
    std::atomic<bool> stop{false};
    std::atomic<int> jobs{0};
};

// A two-channel signal (interleaved) through blocks the way the framework
// frames them: each block carries the frame window, `process` works on it in
// place (planar, 4,224 floats apart), and the results, weighted by the
// analysis ratio, are overlap-added. The output has the input's length; the
// first block starts at sample 0 (so the first `overlap` samples lack a
// block before them).
inline std::vector<float> runBlocks(LaneFraming& lane, const std::vector<float>& input,
                                    const std::function<void(float* block)>& process)
{
    const int n = lane.length();
    const int hop = lane.hop();
    const size_t frames = input.size() / 2;
    std::vector<float> output(input.size(), 0.0f);
    std::vector<float> block(2 * kPlanarStride + 64);
    const float* window = lane.tables->synthesisWindow;
    const float* ratio = lane.tables->analysisRatio;
    for (size_t start = 0; start + static_cast<size_t>(n) <= frames; start += static_cast<size_t>(hop)) {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i) block[c * kPlanarStride + i] = input[2 * (start + i) + c] * window[i];
        process(block.data());
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                output[2 * (start + i) + c] += block[c * kPlanarStride + i] * ratio[i];
    }
    return output;
}

// An interleaved two-channel sine (both channels alike).
inline std::vector<float> stereoSine(size_t frames, double hz, double amplitude, double rate = 44100.0)
{
    std::vector<float> x(2 * frames);
    for (size_t i = 0; i < frames; ++i)
        x[2 * i] = x[2 * i + 1] = static_cast<float>(amplitude * std::sin(kTwoPi * hz * i / rate));
    return x;
}

// Root mean square of samples [from, to) of an interleaved signal, both channels.
inline double rmsOf(const std::vector<float>& x, size_t from, size_t to)
{
    double sum = 0.0;
    for (size_t i = 2 * from; i < 2 * to; ++i) sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(2 * (to - from)));
}

// Root mean square of a - b over [from, to), with b delayed by `delay` frames.
inline double rmsDifference(const std::vector<float>& a, const std::vector<float>& b, size_t from, size_t to,
                            size_t delay = 0)
{
    double sum = 0.0;
    for (size_t i = 2 * from; i < 2 * to; ++i) {
        const double d = static_cast<double>(a[i]) - b[i - 2 * delay];
        sum += d * d;
    }
    return std::sqrt(sum / static_cast<double>(2 * (to - from)));
}

inline double decibels(double ratio)
{
    return 20.0 * std::log10(ratio);
}

}  // namespace velorin
