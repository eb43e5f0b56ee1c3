// The band engines' slew passes over two gain rows of 4,096 (a pair's
// rows): the two serial chains side by side as the pair took them before
// (0) against the two rows' passes in four-lane segments side by side (1). The gains move
// slowly with a sudden dip every 500 positions, whose carry the segments'
// mending follows where it crosses a segment's start.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "dynamics/kernels/BandEngineKernel.h"

namespace {

void BM_BandSlewPasses(benchmark::State& state)
{
    const bool segments = state.range(0) != 0;
    const int32_t n = 4096;
    std::vector<float> gains[2];
    std::vector<float> rows[2];
    std::vector<float> audio[2];
    std::vector<float> band[2];
    std::vector<float> scratch[2] = {std::vector<float>(n), std::vector<float>(n)};
    const float scale[2] = {1.0f, 1.0f};
    for (int32_t r = 0; r < 2; ++r) {
        gains[r].resize(n);
        audio[r].resize(n);
        for (int32_t i = 0; i < n; ++i) {
            const float t = static_cast<float>(i + 777 * r);
            gains[r][i] = 0.6f + 0.3f * std::sin(0.002f * t) + (i % 500 < 20 ? -0.3f : 0.0f);
            audio[r][i] = 0.5f * std::sin(0.05f * t);
        }
    }
    for (auto _ : state) {
        rows[0] = gains[0];
        rows[1] = gains[1];
        band[0] = audio[0];
        band[1] = audio[1];
        if (segments) {
            float* g[2] = {rows[0].data(), rows[1].data()};
            float* b[2] = {band[0].data(), band[1].data()};
            float* w[2] = {scratch[0].data(), scratch[1].data()};
            velorin::bandkernel::slewPassesSegmented<true, 2>(g, b, n, scale, w);
        } else {
            velorin::bandkernel::slewPassesPair(rows[0].data(), band[0].data(), 1.0f, rows[1].data(),
                                                band[1].data(), 1.0f, n);
        }
        benchmark::DoNotOptimize(band[0].data());
        benchmark::DoNotOptimize(band[1].data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BandSlewPasses)->Arg(0)->Arg(1);

}  // namespace
