// The codec input resampler alone: a hop of 1,764 samples of a tone with
// noise at 176,400 Hz written (one frame windowed, transformed and
// overlap-added) and the output read, per iteration.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "FramePathBench.h"
#include "codec/Resampler.h"

namespace velorin {
namespace {

void BM_CodecResamplerWrite(benchmark::State& state)
{
    prepareFftSpecs();
    constexpr int kSamples = 176400;
    std::vector<float> input(kSamples);
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    for (int t = 0; t < kSamples; ++t)
        input[static_cast<size_t>(t)] = static_cast<float>(0.4 * std::sin(2 * M_PI * 997.0 * t / kSamples)) +
                                        noise(random);
    auto resampler = std::make_unique<Resampler>();
    if (!resampler->ready()) {
        state.SkipWithError("no transforms");
        return;
    }
    std::vector<float> output(Resampler::kMaxRead);
    uint64_t at = 0;
    constexpr uint64_t kHop = Resampler::kHop;
    for (auto _ : state) {
        if (at + kHop > kSamples) at = 0;
        resampler->write(input.data() + at, kHop);
        benchmark::DoNotOptimize(resampler->read(output.data()));
        at += kHop;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kHop));
}
BENCHMARK(BM_CodecResamplerWrite)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velorin
