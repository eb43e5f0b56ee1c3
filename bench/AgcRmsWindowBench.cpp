// The AGC detector's RMS passes: the smoothing over one block's decimated
// levels (256 points, half-width 52, every point) and the decimation, the
// lanes (wide) against the one-at-a-time forms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "dynamics/AgcRmsWindow.h"
#include "platform/VectorForms.h"

namespace {

void BM_AgcRmsWindow(benchmark::State& state)
{
    const bool wide = state.range(0) != 0 && velorin::wideRegistersAvailable();
    const int32_t ld = 256;
    const int32_t kw = 52;
    std::vector<float> y(ld), w(ld, 1.0f), norm(ld, 0.01f), r(2 * kw + 1), det(ld);
    for (int32_t i = 0; i < ld; ++i) y[i] = 0.3f + 0.2f * std::sin(0.05f * static_cast<float>(i));
    for (int32_t k = 0; k <= 2 * kw; ++k) {
        const float x = static_cast<float>(k - kw) / static_cast<float>(kw + 1);
        r[k] = 1.0f - x * x;
    }
    for (auto _ : state) {
        velorin::rmsWindowPoints(y.data(), w.data(), r.data(), norm.data(), det.data(), ld, kw, 1, wide);
        benchmark::DoNotOptimize(det.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AgcRmsWindow)->Arg(0)->Arg(1);

// The decimation by root mean square of one block's levels (4,096 values,
// groups of 16), eight groups a step (1) against one at a time (0).
void BM_AgcRmsDecimate(benchmark::State& state)
{
    const bool wide = state.range(0) != 0 && velorin::wideRegistersAvailable();
    const int32_t n = 4096;
    std::vector<float> levels(n), y(n);
    for (int32_t i = 0; i < n; ++i) levels[i] = 0.3f + 0.2f * std::sin(0.05f * static_cast<float>(i));
    for (auto _ : state) {
        state.PauseTiming();
        y = levels;
        state.ResumeTiming();
        velorin::rmsDecimate(y.data(), n, 16, 4, 1.0f / 16.0f, wide);
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AgcRmsDecimate)->Arg(0)->Arg(1);

}  // namespace
