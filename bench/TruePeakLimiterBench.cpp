// The output's true-peak limiter on stereo frames of loud noise (limiting
// all the time) at 44.1 and 192 kHz, in runs of 1,024 frames as the frame
// loop hands them out, and the DC blocker alone. Items are frames; real
// time is 44,100 or 192,000 a second.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "dsp/TruePeakLimiter.h"

namespace velorin {

namespace {

std::vector<float> loudNoise(int32_t frames)
{
    std::vector<float> x(2 * static_cast<size_t>(frames));
    unsigned s = 12345u;
    for (float& v : x) {
        s = s * 1664525u + 1013904223u;
        v = (static_cast<float>(s >> 8) / 8388608.0f - 1.0f) * 60000.0f;
    }
    return x;
}

void BM_TruePeakLimiter(benchmark::State& state)
{
    constexpr int32_t kRun = 1024;
    auto limiter = std::make_unique<TruePeakLimiter>();
    limiter->setSampleRate(static_cast<float>(state.range(0)));
    const std::vector<float> source = loudNoise(kRun);
    std::vector<float> frames(source.size());
    for (auto _ : state) {
        frames = source;
        limiter->process(frames.data(), kRun, 2, -1.0f);
        benchmark::DoNotOptimize(frames.data());
    }
    state.SetItemsProcessed(state.iterations() * kRun);
}
BENCHMARK(BM_TruePeakLimiter)->Arg(44100)->Arg(192000);

void BM_OutputDcBlocker(benchmark::State& state)
{
    constexpr int32_t kRun = 1024;
    auto limiter = std::make_unique<TruePeakLimiter>();
    const std::vector<float> source = loudNoise(kRun);
    std::vector<float> frames(source.size());
    for (auto _ : state) {
        frames = source;
        limiter->removeDc(frames.data(), kRun, 2);
        benchmark::DoNotOptimize(frames.data());
    }
    state.SetItemsProcessed(state.iterations() * kRun);
}
BENCHMARK(BM_OutputDcBlocker);

}  // namespace

}  // namespace velorin
