// The pre-limiter's segmented band recombination with the analysis's
// short frames kept: a block whose input is apart from the full band in
// each segment's last sample (so the input's forward runs), with the
// input's windowed segments kept as short frames of the same order; Arg(0)
// the kept frames switched off (every segment's four forwards), Arg(1)
// taken (the input's spectrum copied). 31 segments of 256 over 4,096
// samples.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "clipping/AdvancedClipper.h"
#include "clipping/ClipStage.h"
#include "clipping/ClipperSettings.h"
#include "core/AlignedAlloc.h"
#include "core/CpuFeatures.h"
#include "core/FftSpecs.h"
#include "core/ScratchPool.h"
#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/FftWorkMemory.h"
#include "dsp/LayoutHelpers.h"

namespace velorin {

// The benchmark's reach into the stage's level envelope.
template <>
struct ModuleStateAccess<ClipperCore> {
    static auto& stageEnvelope(ClipperCore& m) { return m.stageEnvelope_; }
};

namespace {

constexpr int32_t kOrder = 12;
constexpr int32_t kN = 1 << kOrder;
constexpr int32_t kStride = AdvancedClipper::kStride;

void fillNoise(float* x, size_t count, float level, unsigned seed)
{
    unsigned s = seed;
    for (size_t i = 0; i < count; ++i) {
        s = s * 1664525u + 1013904223u;
        x[i] = level * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
}

void BM_ClipStageKeptShortFrames(benchmark::State& state)
{
    initFftSpecs();
    detectCpu();
    ClipperSettings settings;
    settings.setDefaults();
    settings.preLimiterOn = 1;
    AlignedPtr<AdvancedClipper> clipper = makePrepared<AdvancedClipper>("bench", BlockSpec{}, &settings, 42,
                                                                        false, false, nullptr, -1);
    FftWorkMemory work[2];
    ScratchPool* pool = ScratchPool::create();
    if (!clipper || !pool || !work[0].allocate(false) || !work[1].allocate(false)) {
        state.SkipWithError("allocation failed");
        return;
    }
    // One silent block prepares the stage; then its scratch rows and a
    // level envelope of its own.
    std::vector<float> window(kN);
    for (int32_t i = 0; i < kN; ++i) window[i] = std::sin(3.1415927f * (i + 0.5f) / kN);
    AnalysisTables tables;
    tables.synthesisWindow = window.data();
    BlockInfo info;
    info.frameLength = kN;
    info.overlap = kN / 2;
    info.hop = kN / 2;
    info.fftOrder = kOrder;
    info.sampleRate = 44100.0f;
    info.tables = &tables;
    info.scratchPool = pool;
    std::vector<float> in(2 * kStride + 64, 0.0f);
    std::vector<float> out(2 * kStride + 64, 0.0f);
    BlockContext context = blockOf(in.data(), 2, info, &work[0], nullptr, out.data());
    context.length = kN;
    context.secondWork = &work[1];
    clipper->process(context);
    ClipStage& stage = *clipper->stage(0);
    std::vector<float> scratch(static_cast<size_t>(ClipStage::kScratchSlices) * kStride, 0.0f);
    float* slices[ClipStage::kScratchSlices];
    for (int32_t j = 0; j < ClipStage::kScratchSlices; ++j) slices[j] = scratch.data() + j * kStride;
    stage.bindScratch(slices);
    std::vector<float> envelope(kN + 64);
    for (size_t i = 0; i < envelope.size(); ++i) envelope[i] = 0.6f + 0.2f * std::sin(0.001f * i);
    ModuleStateAccess<ClipperCore>::stageEnvelope(stage) = envelope.data();

    constexpr int32_t kSegmentOrder = 8;
    constexpr int32_t kM = 1 << kSegmentOrder;
    std::vector<float> full(kN), low(kN), mid(kN);
    fillNoise(full.data(), kN, 20000.0f, 5u);
    fillNoise(low.data(), kN, 8000.0f, 6u);
    fillNoise(mid.data(), kN, 6000.0f, 7u);
    std::vector<float> input = full;
    for (int32_t s = kM - 1; s < kN; s += kM / 2) input[s] = std::nextafter(input[s], 1e9f);
    std::vector<float> segmentWindow(kM);
    for (int32_t i = 0; i < kM; ++i) segmentWindow[i] = std::sin(3.1415927f * (i + 0.5f) / kM);
    // The input's windowed segments kept as the analysis keeps its short
    // frames.
    std::vector<float> samples(kM);
    std::vector<float> spectrum(kM + 2);
    stage.keepShortFrame(-1, kSegmentOrder, nullptr, nullptr);
    for (int32_t s = 0, f = 0; s <= kN - kM; s += kM / 2, ++f) {
        copyWithEdgeFades(samples.data(), input.data() + s, kM, kM / 2, s > 0, s < kN - kM,
                          segmentWindow.data());
        stage.forwardOrder(kSegmentOrder, samples.data(), spectrum.data());
        stage.keepShortFrame(f, kSegmentOrder, samples.data(), spectrum.data());
    }
    ClipStage::useKeptShortFrames(state.range(0) != 0);
    std::vector<float> rows(4 * 4096 + 64, 0.0f);
    std::vector<float> result(kN, 0.0f);
    for (auto _ : state) {
        stage.recombineBandsSegmented(rows.data(), kSegmentOrder, kM, kN, kM / 2, 0.02f, full.data(),
                                      low.data(), mid.data(), input.data(), result.data(),
                                      segmentWindow.data());
        benchmark::DoNotOptimize(result[kN / 2]);
    }
    ClipStage::useKeptShortFrames(true);
    stage.bindScratch(nullptr);
    clipper.reset();
    for (FftWorkMemory& w : work) w.release();
    ScratchPool::destroy(pool);
}

}  // namespace

BENCHMARK(BM_ClipStageKeptShortFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace velorin
