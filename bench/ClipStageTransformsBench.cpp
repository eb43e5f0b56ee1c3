// Transforms of the clip stage's and the clipper's STFT steps that a step
// left out, the form before against the one that runs now: the reference
// limit's first pass over a signal whose frames are the reference's
// (Arg(0) every frame transformed, Arg(1) the reference frames' spectra
// taken). One call of two channels of 4,096 samples.
#include <benchmark/benchmark.h>

#include <vector>

#include "clipping/AdvancedClipper.h"
#include "clipping/ClipperSettings.h"
#include "core/AlignedAlloc.h"
#include "core/CpuFeatures.h"
#include "core/FftSpecs.h"
#include "dsp/FftWorkMemory.h"

namespace velorin {

// The benchmark's reach into the clipper: the STFT's frame sharing switch.
template <>
struct ModuleStateAccess<AdvancedClipper> {
    static auto& stftSharesEqualFrames(AdvancedClipper& m) { return m.stftSharesEqualFrames; }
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
    AlignedPtr<AdvancedClipper> clipper = makePrepared<AdvancedClipper>("bench", BlockSpec{}, &settings, -1,
                                                                        false, true, nullptr, -1);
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
        clipper->processStft(work, kOrder, frame.data(), signal.data(), 1.0f, 1.0f, 1.0f, reference.data(),
                             true, false, 2, false);
        benchmark::DoNotOptimize(signal[kN / 2]);
    }
    work.release();
}

}  // namespace

BENCHMARK(BM_ClipStageStftEqualFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace velorin
