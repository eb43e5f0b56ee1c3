// The codec's float channel predictors alone: a pair of channels, one
// prediction each per sample (the steady sums, the paired recursion and the
// prediction), over a second of two correlated noise planes at 38,400 Hz in
// calls of 408 samples, as the encoder makes them.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "codec/AdaptivePredictor.h"

namespace velorin {
namespace {

void BM_CodecPredictorPair(benchmark::State& state)
{
    constexpr int kRate = 38400;
    constexpr int kCall = 408;
    std::vector<float> planes[2];
    std::mt19937 random(5);
    std::normal_distribution<float> noise(0.0f, 0.05f);
    float x = 0.0f, y = 0.0f;
    for (int t = 0; t < kRate; ++t) {
        x = 0.97f * x + noise(random);
        y = 0.9f * y + 0.3f * x + noise(random);
        planes[0].push_back(x);
        planes[1].push_back(y);
    }
    AdaptivePredictor<float, true> predictors[2];
    PredictorHistory<float, true> histories[2];
    uint8_t bytes[16];
    for (int c = 0; c < 2; ++c) {
        predictors[c].reset();
        predictors[c].snapshotHistory(histories[c], bytes);
    }
    int at = 0;
    float sum = 0.0f;
    for (auto _ : state) {
        if (at + kCall > kRate) at = 0;
        for (int n = at; n < at + kCall; ++n) {
            float predictions[2];
            AdaptivePredictor<float, true>::predictPair(predictors[0], histories[0], predictors[1],
                                                        histories[1], predictions);
            sum += predictions[0] + predictions[1];
            histories[0].push(planes[0][static_cast<size_t>(n)]);
            histories[1].push(planes[1][static_cast<size_t>(n)]);
        }
        at += kCall;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCall);
}
BENCHMARK(BM_CodecPredictorPair)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velorin
