// The advanced clipper at order 12, 44.1 kHz stereo, on noise loud enough to
// clip all the time: one block through the lane's clipper with channel 1 on
// the lane's worker and inline, and the STFT reference limiters of a
// spectral-only clipper. "xRealTime" is seconds of audio per second (a block
// carries a hop of 2,048 new samples).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "LaneClipperBlock.h"
#include "chain/ChainInstance.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "clipping/AdvancedClipper.h"
#include "core/AlignedAlloc.h"
#include "core/CpuFeatures.h"
#include "core/FftSpecs.h"
#include "core/ScratchPool.h"
#include "engine/ChainConstruction.h"

namespace velorin {

namespace {

constexpr int32_t kOrder = 12;
constexpr int32_t kN = 1 << kOrder;
constexpr float kRate = 44100.0f;
constexpr int32_t kStride = AdvancedClipper::kStride;

void prepare()
{
    static bool done = false;
    if (!done) {
        initFftSpecs();
        detectCpu();
        done = true;
    }
}

void fillNoise(float* x, size_t count, float level, unsigned seed)
{
    unsigned s = seed;
    for (size_t i = 0; i < count; ++i) {
        s = s * 1664525u + 1013904223u;
        x[i] = level * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
}

void realTime(benchmark::State& state, int32_t samplesPerIteration)
{
    state.counters["xRealTime"] = benchmark::Counter(static_cast<double>(samplesPerIteration) / kRate,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

void BM_AdvancedClipperBlock(benchmark::State& state)
{
    prepare();
    const bool worker = state.range(0) != 0;
    ProcessorSettings* settings = ProcessorSettings::create();
    settings->setDefaults();
    ProcessingChain* chain = createProcessingChain(nullptr, false, settings, nullptr);
    ChainInstance* lane = chain ? chain->instance(0) : nullptr;
    if (!lane || !lane->clipper40) {
        state.SkipWithError("chain construction failed");
        if (chain) destroyProcessingChain(chain);
        ProcessorSettings::destroy(settings);
        return;
    }
    AdvancedClipper& clipper = *lane->clipper40;
    ClipperOptions options = clipper.options();
    options.parallelStages = worker ? 1 : 0;
    clipper.setOptions(options);
    ScratchPool* pool = ScratchPool::create();

    std::vector<float> window(kN);
    for (int32_t i = 0; i < kN; ++i) {
        const double s = std::sin(M_PI * (i + 0.5) / kN);
        window[i] = static_cast<float>(s * s);
    }
    std::vector<float> in(2 * kStride + 64, 0.0f);
    std::vector<float> out(2 * kStride + 64, 0.0f);
    fillNoise(in.data(), kN, 60000.0f, 1u);
    fillNoise(in.data() + kStride, kN, 60000.0f, 2u);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < kN; ++i) in[c * kStride + i] *= window[i];

    LaneClipperBlock block(*lane, in.data(), out.data(), window.data(), kOrder, kRate, pool);
    const BlockContext& context = block.context;

    for (auto _ : state) {
        pool->reset();
        clipper.process(context);
        benchmark::DoNotOptimize(out[kN / 2]);
    }
    realTime(state, kN / 2);
    ScratchPool::destroy(pool);
    destroyProcessingChain(chain);
    ProcessorSettings::destroy(settings);
}

void BM_AdvancedClipperStft(benchmark::State& state)
{
    prepare();
    ClipperSettings settings;
    settings.setDefaults();
    AlignedPtr<AdvancedClipper> clipper = makeAligned<AdvancedClipper>("bench", &settings, -1, false, true,
                                                                       nullptr, -1);
    FftWorkMemory work;
    if (!clipper || !work.allocate(false)) {
        state.SkipWithError("allocation failed");
        return;
    }
    std::vector<float> frame(2 * kN + 8);
    std::vector<float> signal(2 * kStride + 8, 0.0f);
    std::vector<float> reference(2 * kStride + 8, 0.0f);
    fillNoise(reference.data(), 2 * kStride, 8000.0f, 3u);
    for (auto _ : state) {
        fillNoise(signal.data(), 2 * kStride, 30000.0f, 4u);
        clipper->processStft(work, kOrder, frame.data(), signal.data(), 1.0f, 1.0f, 1.0f, reference.data(),
                             true, false, 2, false);
        benchmark::DoNotOptimize(signal[kN / 2]);
    }
    realTime(state, kN / 2);
    work.release();
}

}  // namespace

BENCHMARK(BM_AdvancedClipperBlock)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AdvancedClipperStft)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace velorin
