// Kernels of the clip stage, the form a step replaced against the one that
// replaced it, over one block of 4,096 samples of noise: Arg(0) the earlier
// form, Arg(1) the one the stage runs now. Timings of the loops alone, for
// the processor the program runs on.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "clipping/ClipWideLoops.h"
#include "core/CpuFeatures.h"

namespace velorin {

namespace {

constexpr int32_t kN = 4096;
constexpr int32_t kSegments = kN / 32;

std::vector<float> noise(uint32_t seed, float size)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<float> v(kN);
    for (float& x : v) x = size * unit(rng);
    return v;
}

// The whole segments of a block (1 .. 126 at 4,096 samples) as the stage
// takes them: before, groups of eight as two four-segment registers in the
// three-operand encoding; now groups of sixteen and eight in 256-bit ones.
__attribute__((target("avx"))) void segmentEnergiesBefore(const float* w, const float* x, float* out)
{
    int32_t s = 1;
    for (; s + 8 <= kSegments - 1; s += 8) segmentEnergiesFour<2>(w, x, s, out);
    for (; s + 4 <= kSegments - 1; s += 4) segmentEnergiesFour<1>(w, x, s, out);
}

void segmentEnergiesNow(const float* w, const float* x, float* out)
{
    int32_t s = 1;
    for (; s + 16 <= kSegments - 1; s += 16) wholeSegmentEnergiesWide(w, x, s, 16, out);
    for (; s + 8 <= kSegments - 1; s += 8) wholeSegmentEnergiesWide(w, x, s, 8, out);
    for (; s + 4 <= kSegments - 1; s += 4) wholeSegmentEnergiesWide(w, x, s, 4, out);
}

void BM_ClipStageSegmentEnergies(benchmark::State& state)
{
    detectCpu();
    if (!useWideClipLoops(true)) {
        state.SkipWithError("no AVX");
        return;
    }
    const std::vector<float> w = noise(1, 1.0f);
    const std::vector<float> x = noise(2, 20000.0f);
    std::vector<float> out(kSegments);
    const bool now = state.range(0) != 0;
    for (auto _ : state) {
        if (now)
            segmentEnergiesNow(w.data(), x.data(), out.data());
        else
            segmentEnergiesBefore(w.data(), x.data(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_ClipStageSegmentEnergies)->Arg(0)->Arg(1);

}  // namespace velorin
