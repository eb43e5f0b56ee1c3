// The live loudness meter's feed: blocks of 4,096 stereo frames of the
// multiplex view at 176.4 kHz (the low-pass and the decimation by 4, then
// both channels' converters to 48 kHz and the K-weighting), in frames a
// second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/CollectMeters.h"

namespace velorin {

namespace {

void BM_LiveLoudnessFeed(benchmark::State& state)
{
    LiveLoudnessMeter* live = LiveLoudnessMeter::create();
    if (!live) {
        state.SkipWithError("no meter");
        return;
    }
    const int32_t n = 4096;
    std::vector<float> left(n), right(n);
    for (int32_t j = 0; j < n; ++j) {
        left[j] = static_cast<float>(9000.0 * std::sin(0.0327 * j) + 2000.0 * std::sin(0.71 * j));
        right[j] = static_cast<float>(7000.0 * std::sin(0.0211 * j + 0.4));
    }
    const float* channels[2] = {left.data(), right.data()};
    for (auto _ : state) {
        live->feed(176400.0f, channels, n, 2);
        benchmark::DoNotOptimize(live->windowLevels[0].load());
    }
    state.SetItemsProcessed(state.iterations() * n);
    LiveLoudnessMeter::destroy(live);
}
BENCHMARK(BM_LiveLoudnessFeed);

}  // namespace

}  // namespace velorin
