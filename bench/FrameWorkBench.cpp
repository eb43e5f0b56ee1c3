// Frames through the framework and the pass-through chain, per lane count:
// the cost of the frame path itself (block copies, rate conversion, table
// lookups, collection and the hand-overs between threads). Items are stereo
// frames; "x_realtime" is the speed against real time at the I/O rate.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "FramePathBench.h"
#include "core/AffinitySetting.h"
#include "core/FftSpecs.h"
#include "dsp/BlockParameters.h"
#include "engine/ChainConstruction.h"
#include "engine/FrameWork.h"
#include "engine/ProcessorTeardown.h"

namespace velorin {

namespace {

constexpr int64_t kFramesPerIteration = 65536;

}  // namespace

void prepareFftSpecs()
{
    static bool done = false;
    if (!done) {
        initFftSpecs();
        done = true;
    }
}

// I/O at 44.1 kHz, processing at 44.1 kHz (factor 1), 4,096-frame blocks.
BlockParameters unityGeometry()
{
    BlockParameters p;
    p.ioLength = 4096;
    p.ioOverlap = 2048;
    p.ioRate = 44100.0f;
    p.compositeRate = 44100.0f;
    p.ioFactor = 1;
    p.compositeFactor = 1;
    return p;
}

void runFramePath(benchmark::State& state, const BlockParameters& params, const FramePathSetup& setup,
                  bool blocks)
{
    prepareFftSpecs();
    AffinitySetting table[25];
    for (AffinitySetting& setting : table) setting.cpu = kAffinityAllCpus;
    AffinitySetting callerAffinity;
    callerAffinity.cpu = kAffinityAllCpus;
    FrameWork* framework = createFrameWork(&callerAffinity);
    ProcessingChain* chain = createProcessingChain(table, false, nullptr, nullptr);
    if (!framework || !chain) {
        state.SkipWithError("no framework");
        return;
    }
    framework->chain = chain;
    framework->laneCount = static_cast<int32_t>(state.range(0));
    framework->blockParams = params;
    framework->inFlightParams = params;
    framework->outputGain = 1.0f;
    if (setup) setup(*framework, *chain);

    std::vector<float> input(2 * kFramesPerIteration);
    uint32_t s = 1;
    for (float& v : input) {
        s = s * 1664525u + 1013904223u;
        v = 10000.0f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
    const float zero[2] = {0.0f, 0.0f};
    float sink = 0.0f;
    std::vector<float> piece(2 * 1024);
    auto feed = [&] {
        if (blocks) {
            for (int64_t i = 0; i < kFramesPerIteration; i += 1024) {
                std::copy(input.begin() + 2 * i, input.begin() + 2 * (i + 1024), piece.begin());
                framework->processFrames(piece.data(), 1024);
                sink += piece[0];
            }
            return;
        }
        for (int64_t i = 0; i < kFramesPerIteration; ++i) {
            float frame[2] = {input[2 * i], input[2 * i + 1]};
            framework->processFrame(frame, zero);
            sink += frame[0];
        }
    };
    // Every lane exists and has built its chain record.
    feed();

    for (auto _ : state) {
        feed();
        benchmark::DoNotOptimize(sink);
    }
    const double frames = static_cast<double>(state.iterations()) * kFramesPerIteration;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["x_realtime"] = benchmark::Counter(frames / params.ioRate, benchmark::Counter::kIsRate);
    tearDownFramePath(framework, chain);
}

namespace {

void BM_FrameWorkPassThrough44k(benchmark::State& state)
{
    runFramePath(state, unityGeometry());
}

// The default geometry: I/O at 176.4 kHz, decimated by 4 to 44.1 kHz.
void BM_FrameWorkPassThrough176k(benchmark::State& state)
{
    runFramePath(state, BlockParameters());
}

// I/O at 192 kHz, decimated by 4 to 48 kHz: the pass-through of a 192 kHz
// file, whose two output conversions take most of a block's time.
void BM_FrameWorkPassThrough192k(benchmark::State& state)
{
    BlockParameters p;
    p.ioRate = 192000.0f;
    p.compositeRate = 192000.0f;
    p.decimatedRate = 48000.0f;
    p.processingRate = 48000.0f;
    runFramePath(state, p);
}

}  // namespace

BENCHMARK(BM_FrameWorkPassThrough44k)->Arg(0)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameWorkPassThrough176k)->Arg(0)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameWorkPassThrough192k)->Arg(0)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace velorin
