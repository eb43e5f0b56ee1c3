// Transforms of the clip stage's and the clipper's STFT steps that a step
// left out, the form before against the one that runs now: the reference
// limit's first pass over a signal whose frames are the reference's
// (Arg(0) every frame transformed, Arg(1) the reference frames' spectra
// taken; one call of two channels of 4,096 samples), and the pre-limiter's
// segmented band recombination of a block whose input is the full band's
// (Arg(0) each segment's input apart in its last sample, so the four
// forwards run after a whole comparison; Arg(1) the same bits, so the full
// band's spectrum is copied; 31 segments of 256 over 4,096 samples), and
// the same segments with the analysis's short frames kept (Arg(0) the kept
// frames switched off, Arg(1) taken).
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

#include "ClipStageBenchRig.h"

namespace velorin {

// The benchmark's reach into the clipper: the STFT's frame sharing switch,
// and the stage's level envelope.
template <>
struct ModuleStateAccess<AdvancedClipper> {
    static auto& stftSharesEqualFrames(AdvancedClipper& m) { return m.stftSharesEqualFrames; }
};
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

void BM_ClipStageStftEqualFrames(benchmark::State& state)
{
    initFftSpecs();
    detectCpu();
    ClipperSettings settings;
    settings.setDefaults();
    AlignedPtr<AdvancedClipper> clipper = makePrepared<AdvancedClipper>(BlockSpec{}, &settings, -1, false,
                                                                        true, nullptr, -1);
    FftWorkMemory work;
    if (!clipper || !work.allocate(false)) {
        state.SkipWithError("allocation failed");
        return;
    }
    ModuleStateAccess<AdvancedClipper>::stftSharesEqualFrames(*clipper) = state.range(0) != 0;
    std::vector<float> frame(2 * kN + 8);
    std::vector<float> reference(2 * kStride + 8, 0.0f);
    fillNoise(reference.data(), 2 * kStride, 8000.0f, 3u);
    std::vector<float> signal = reference;
    for (auto _ : state) {
        std::copy(reference.begin(), reference.end(), signal.begin());
        limitStft(*clipper, work, kOrder, frame.data(), signal.data(), 1.0f, 1.0f, 1.0f, reference.data(),
                  true, false, 2, false);
        benchmark::DoNotOptimize(signal[kN / 2]);
    }
    work.release();
}

// A prepared clip stage with its pre-limiter on, its scratch rows and a
// level envelope of its own, and a block of three noise bands and an input
// apart from the full band in each segment's last sample (apart: false
// gives the full band's bits).
struct SegmentedStage {
    static constexpr int32_t kSegmentOrder = 8;
    static constexpr int32_t kM = 1 << kSegmentOrder;

    explicit SegmentedStage(bool apart)
    {
        initFftSpecs();
        detectCpu();
        settings.setDefaults();
        settings.preLimiterOn = 1;
        clipper = makePrepared<AdvancedClipper>(BlockSpec{}, &settings, 42, false, false, nullptr, -1);
        pool = ScratchPool::create();
        ready = clipper && pool && work[0].allocate(false) && work[1].allocate(false);
        if (!ready) return;
        // One silent block prepares the stage.
        runSilentClipperBlock(*clipper, pool, work, kN, kOrder);
        stage = clipper->stage(0);
        float* slices[ClipStage::kScratchSlices];
        for (int32_t j = 0; j < ClipStage::kScratchSlices; ++j) slices[j] = scratch.data() + j * kStride;
        stage->bindScratch(slices);
        for (size_t i = 0; i < envelope.size(); ++i) envelope[i] = 0.6f + 0.2f * std::sin(0.001f * i);
        ModuleStateAccess<ClipperCore>::stageEnvelope(*stage) = envelope.data();

        fillNoise(full.data(), kN, 20000.0f, 5u);
        fillNoise(low.data(), kN, 8000.0f, 6u);
        fillNoise(mid.data(), kN, 6000.0f, 7u);
        input = full;
        if (apart)
            for (int32_t s = kM - 1; s < kN; s += kM / 2) input[s] = std::nextafter(input[s], 1e9f);
        for (int32_t i = 0; i < kM; ++i) segmentWindow[i] = std::sin(3.1415927f * (i + 0.5f) / kM);
    }

    ~SegmentedStage()
    {
        if (stage) stage->bindScratch(nullptr);
        clipper.reset();
        for (FftWorkMemory& w : work) w.release();
        if (pool) ScratchPool::destroy(pool);
    }

    void run(benchmark::State& state)
    {
        for (auto _ : state) {
            stage->recombineBandsSegmented(rows.data(), kSegmentOrder, kM, kN, kM / 2, 0.02f, full.data(),
                                           low.data(), mid.data(), input.data(), result.data(),
                                           segmentWindow.data());
            benchmark::DoNotOptimize(result[kN / 2]);
        }
    }

    ClipperSettings settings;
    AlignedPtr<AdvancedClipper> clipper;
    FftWorkMemory work[2];
    ScratchPool* pool = nullptr;
    bool ready = false;
    ClipStage* stage = nullptr;
    std::vector<float> scratch = std::vector<float>(static_cast<size_t>(ClipStage::kScratchSlices) * kStride,
                                                    0.0f);
    std::vector<float> envelope = std::vector<float>(kN + 64);
    std::vector<float> full = std::vector<float>(kN), low = std::vector<float>(kN),
                       mid = std::vector<float>(kN);
    std::vector<float> input;
    std::vector<float> segmentWindow = std::vector<float>(kM);
    std::vector<float> rows = std::vector<float>(4 * 4096 + 64, 0.0f);
    std::vector<float> result = std::vector<float>(kN, 0.0f);
};

void BM_ClipStageSegmentedRecombination(benchmark::State& state)
{
    SegmentedStage bench(state.range(0) == 0);
    if (!bench.ready) {
        state.SkipWithError("allocation failed");
        return;
    }
    bench.run(state);
}

// The same segments with the input's windowed segments kept as the
// analysis keeps its short frames: Arg(0) the kept frames switched off
// (every segment's four forwards), Arg(1) taken (the input's spectrum
// copied).
void BM_ClipStageKeptShortFrames(benchmark::State& state)
{
    SegmentedStage bench(true);
    if (!bench.ready) {
        state.SkipWithError("allocation failed");
        return;
    }
    constexpr int32_t kM = SegmentedStage::kM;
    std::vector<float> samples(kM);
    std::vector<float> spectrum(kM + 2);
    ClipStage& stage = *bench.stage;
    stage.keepShortFrame(-1, SegmentedStage::kSegmentOrder, nullptr, nullptr);
    for (int32_t s = 0, f = 0; s <= kN - kM; s += kM / 2, ++f) {
        copyWithEdgeFades(samples.data(), bench.input.data() + s, kM, kM / 2, s > 0, s < kN - kM,
                          bench.segmentWindow.data());
        stage.forwardOrder(SegmentedStage::kSegmentOrder, samples.data(), spectrum.data());
        stage.keepShortFrame(f, SegmentedStage::kSegmentOrder, samples.data(), spectrum.data());
    }
    ClipStage::useKeptShortFrames(state.range(0) != 0);
    bench.run(state);
    ClipStage::useKeptShortFrames(true);
}

}  // namespace

BENCHMARK(BM_ClipStageStftEqualFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClipStageSegmentedRecombination)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClipStageKeptShortFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace velorin
