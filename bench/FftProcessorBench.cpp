// Streaming FftProcessor steps next to the bare kit transforms they are built
// on. Items are sample pairs: a step consumes N/2 pairs and runs two forward
// and two inverse transforms of order n, the same work the bare benchmark does.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "core/AlignedAlloc.h"
#include "core/CpuFeatures.h"
#include "core/FftSpecs.h"
#include "dsp/FftProcessor.h"

namespace velorin {

// The streaming step the benchmark drives hop by hop.
template <>
struct ModuleStateAccess<FftProcessor> {
    static void processHop(FftProcessor& p) { p.processHop(); }
};

namespace {

void prepare()
{
    static bool done = false;
    if (!done) {
        initFftSpecs();
        detectCpu();
        done = true;
    }
}

void fillNoise(float* x, size_t count)
{
    unsigned s = 12345u;
    for (size_t i = 0; i < count; ++i) {
        s = s * 1664525u + 1013904223u;
        x[i] = 10000.0f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
}

void BM_FftProcessorStep(benchmark::State& state)
{
    prepare();
    const int order = static_cast<int>(state.range(0));
    FftWorkMemory memory;
    if (!memory.allocate(true)) {
        state.SkipWithError("allocation failed");
        return;
    }
    std::unique_ptr<FftProcessor> p(new FftProcessor(14, 0, 0, nullptr, false));
    if (!p->prepare(BlockSpec{})) {
        state.SkipWithError("allocation failed");
        return;
    }
    p->configure(order, 0, 8);
    p->setSampleRate(44100.0f);
    p->bandLimits()->highPassOn = true;
    p->attachWorkMemory(memory);
    fillNoise(p->stream().inputBlock(), static_cast<size_t>(p->stream().hopLength()));
    for (auto _ : state) {
        ModuleStateAccess<FftProcessor>::processHop(*p);
        benchmark::DoNotOptimize(p->stream().outputRing()[p->stream().outputWritePosition()]);
    }
    state.SetItemsProcessed(state.iterations() * (p->stream().hopLength() / 2));
    p.reset();
    memory.release();
}

void BM_KitTransformsOnly(benchmark::State& state)
{
    prepare();
    const int order = static_cast<int>(state.range(0));
    const int n = 1 << order;
    FftWorkMemory memory;
    if (!memory.allocate(true)) {
        state.SkipWithError("allocation failed");
        return;
    }
    float* a = memory.workBlock + kChannelAOffset;
    float* b = memory.workBlock + kChannelBOffset;
    fillNoise(a, static_cast<size_t>(n));
    fillNoise(b, static_cast<size_t>(n));
    const FkFftSpec32* spec = fftSpec(order);
    for (auto _ : state) {
        fkFftFwdRToCCS32(a, a, spec, memory.fftBuffer);
        fkFftFwdRToCCS32(b, b, spec, memory.fftBuffer);
        fkFftInvCCSToR32(a, a, spec, memory.fftBuffer);
        fkFftInvCCSToR32(b, b, spec, memory.fftBuffer);
        benchmark::DoNotOptimize(a[0]);
    }
    state.SetItemsProcessed(state.iterations() * (n / 2));
    memory.release();
}

}  // namespace

BENCHMARK(BM_FftProcessorStep)->DenseRange(11, 14);
BENCHMARK(BM_KitTransformsOnly)->DenseRange(11, 14);

}  // namespace velorin
