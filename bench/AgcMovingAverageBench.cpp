// The AGC's look-ahead smoothing: the moving averages of two sources' two
// channel rows (4,096 values, window 2 x 256 + 1 and 2 x 8 + 1), as two
// pairs one after the other (0) against the four rows side by side (1).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "dynamics/MovingAverageRows.h"

namespace {

void BM_AgcMovingAverage(benchmark::State& state)
{
    const bool quad = state.range(0) != 0;
    const int32_t n = 4096;
    const int32_t w = static_cast<int32_t>(state.range(1));
    std::vector<std::vector<float>> s(4, std::vector<float>(n)), d(4, std::vector<float>(n));
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t i = 0; i < n; ++i)
            s[r][i] = 0.5f + 0.4f * std::sin(0.01f * static_cast<float>(i * (r + 1)));
    const float* const sp[4] = {s[0].data(), s[1].data(), s[2].data(), s[3].data()};
    float* const dp[4] = {d[0].data(), d[1].data(), d[2].data(), d[3].data()};
    for (auto _ : state) {
        if (quad) {
            velorin::movingAverageQuad(sp, dp, n, w);
        } else {
            velorin::movingAverageRows(sp[0], dp[0], sp[1], dp[1], n, w);
            velorin::movingAverageRows(sp[2], dp[2], sp[3], dp[3], n, w);
        }
        benchmark::DoNotOptimize(dp[0]);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AgcMovingAverage)->Args({0, 256})->Args({1, 256})->Args({0, 8})->Args({1, 8});

}  // namespace
