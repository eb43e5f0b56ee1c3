// AgcEngine::processBlock on 48 kHz stereo blocks of 4096 samples with a
// hop of 2048, as a chain stage runs it: a peak engine with its one band,
// and one with every band it can run (five speed variants and the three
// extra bands). "x_realtime" is seconds of audio per second of work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <new>
#include <vector>

#include "dsp/AnalysisTables.h"
#include "dsp/FftWorkMemory.h"
#include "dynamics/AgcEngine.h"
#include "framework/base/AlignedAlloc.h"
#include "framework/base/CpuFeatures.h"
#include "framework/base/FftSpecs.h"
#include "framework/base/ScratchPool.h"

namespace velorin {

namespace {

constexpr float kRate = 48000.0f;
constexpr int32_t kOrder = 12;
constexpr int32_t kOverlap = 2048;

void prepareProcess()
{
    static bool done = false;
    if (!done) {
        initFftSpecs();
        detectCpu();
        done = true;
    }
}

template <class T>
T* zeroed()
{
    return new (allocAligned64Zeroed(static_cast<int32_t>(sizeof(T)))) T();
}

template <class T>
void release(T* p)
{
    p->~T();
    freeAligned(p);
}

void BM_AgcEngineBlock(benchmark::State& state)
{
    prepareProcess();
    const bool allBands = state.range(0) != 0;
    AgcEngineSubSettings* sub = zeroed<AgcEngineSubSettings>();
    AgcEngineSettings* settings = zeroed<AgcEngineSettings>();
    sub->kindInit = 2;
    sub->setDefaults();
    settings->subSettings = sub;
    settings->setDefaults();
    if (allBands) {
        settings->maxDynamicAdjust = 2.0f;  // five speed variants
        settings->maxSpeedup = 1.0f;
        settings->maxSlowdown = 1.0f;
        settings->extraBandsOn = 1;         // and the three extra bands
    }
    ScratchPool* pool = ScratchPool::create();
    AnalysisTables* tables = AnalysisTables::create(4096);
    FftWorkMemory work[2];
    work[0].allocate(false);
    work[1].allocate(false);
    BlockInfo info;
    info.frameLength = 1 << kOrder;
    info.overlap = kOverlap;
    info.tailOverlap = kOverlap;
    info.fftOrder = kOrder;
    info.sampleRate = kRate;
    info.overlapsHalf = false;
    info.hop = info.frameLength - kOverlap;
    info.tables = tables;
    info.scratchPool = pool;
    pool->reset();
    AnalysisTables::rebuild(tables, info, 0);
    AlignedPtr<AgcEngine> engine = makeAligned<AgcEngine>("bench", settings, static_cast<uint8_t>(0), 64);

    // Music-like material: two partials whose level moves over the blocks.
    std::vector<float> source(2 * AgcEngine::kRow * 16);
    for (int32_t b = 0; b < 16; ++b) {
        const float level = 4000.0f + 2000.0f * static_cast<float>(b % 5);
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < info.frameLength; ++i) {
                const double t = static_cast<double>(b * info.hop + i) / kRate;
                source[(2 * b + c) * AgcEngine::kRow + i] =
                    level * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * t) + 0.5 * std::sin(2.0 * M_PI * 3100.0 * t + c))
                    * tables->synthesisWindow[i];
            }
    }
    std::vector<float> block(2 * AgcEngine::kRow);
    uint8_t order = 0;
    int32_t b = 0;
    for (auto _ : state) {
        std::copy(source.begin() + 2 * b * AgcEngine::kRow, source.begin() + 2 * (b + 1) * AgcEngine::kRow,
                  block.begin());
        pool->reset();
        engine->processBlock(work, info, block.data(), 2, &order);
        benchmark::DoNotOptimize(block[100]);
        b = (b + 1) % 16;
    }
    state.counters["bands"] = static_cast<double>(engine->bandCount + engine->extraBands + engine->extraBandsFlag);
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * info.hop / kRate, benchmark::Counter::kIsRate);
    engine.reset();
    AnalysisTables::destroy(tables);
    ScratchPool::destroy(pool);
    work[0].release();
    work[1].release();
    release(settings);
    release(sub);
}

}  // namespace

BENCHMARK(BM_AgcEngineBlock)->Arg(0)->Arg(1)->ArgName("allBands");

}  // namespace velorin
