// The side chains' spectrum weighting of one 4,096-point transform's 2,049
// bins in place (the AGC detector's scaled form), eight bins a step (1)
// against one at a time (0).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "dynamics/SpectrumBinWeights.h"
#include "platform/VectorForms.h"

namespace {

void BM_SideChainWeights(benchmark::State& state)
{
    const bool wide = state.range(0) != 0 && velorin::wideRegistersAvailable();
    const int32_t bins = 2049;
    std::vector<float> y(2 * bins + 2), weights(bins + 1);
    for (int32_t i = 0; i < 2 * bins + 2; ++i) y[i] = 0.001f * static_cast<float>(i % 97);
    // Weights of 1 keep the row's values from running off over the repeats.
    for (int32_t k = 0; k <= bins; ++k) weights[k] = 1.0f;
    for (auto _ : state) {
        if (wide)
            velorin::weightBins<true>(y.data(), weights.data(), 1.0f, bins);
        else
            velorin::weightBinsPlain<true>(y.data(), weights.data(), 1.0f, 0, bins);
        benchmark::DoNotOptimize(y.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SideChainWeights)->Arg(0)->Arg(1);

}  // namespace
