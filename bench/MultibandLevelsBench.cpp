// The lane split's RMS detector levels of nine bands' two channel rows
// (4,096 samples, 44.1 kHz): a channel at a time (0: two fours and a single
// row a channel) against both channels in one call (1: four fours and a pair).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "dynamics/BandEngine.h"

namespace {

void BM_MultibandRmsLevels(benchmark::State& state)
{
    const bool together = state.range(0) != 0;
    constexpr int32_t kRows = 18;
    const int32_t n = 4096;
    std::vector<std::vector<float>> x(kRows, std::vector<float>(n)), level(kRows, std::vector<float>(n));
    const float* in[kRows];
    float* out[kRows];
    for (int32_t r = 0; r < kRows; ++r) {
        for (int32_t i = 0; i < n; ++i) x[r][i] = 3000.0f * std::sin(0.01f * static_cast<float>((r + 1) * i));
        in[r] = x[r].data();
        out[r] = level[r].data();
    }
    for (auto _ : state) {
        if (together) {
            velorin::BandEngine::measureLevels(in, out, kRows, n, true, 44100.0f);
        } else {
            velorin::BandEngine::measureLevels(in, out, kRows / 2, n, true, 44100.0f);
            velorin::BandEngine::measureLevels(in + kRows / 2, out + kRows / 2, kRows / 2, n, true, 44100.0f);
        }
        benchmark::DoNotOptimize(out[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MultibandRmsLevels)->Arg(0)->Arg(1);

}  // namespace
