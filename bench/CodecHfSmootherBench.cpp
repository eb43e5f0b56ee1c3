// The codec's channel smoother alone: one second of a plane at 38,400 Hz
// (a mid tone with a high one over a quarter of it, so that both of the
// gain's paths run) in calls of 408 samples, as the encoder makes them.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "codec/HfSmoother.h"

namespace velorin {
namespace {

void BM_CodecHfSmoother(benchmark::State& state)
{
    constexpr int kRate = 38400;
    constexpr int kCall = 408;
    std::vector<float> signal(kRate);
    for (int t = 0; t < kRate; ++t) {
        const double s = static_cast<double>(t) / kRate;
        const double high = t % (kRate / 2) < kRate / 8 ? 0.4 * std::sin(2 * M_PI * 12000 * s) : 0.0;
        signal[static_cast<size_t>(t)] = static_cast<float>(0.3 * std::sin(2 * M_PI * 700 * s) + high);
    }
    std::vector<float> work = signal;
    HfSmoother smoother;
    int at = 0;
    for (auto _ : state) {
        if (at + kCall > kRate) {
            at = 0;
            work = signal;
        }
        smoother.process(work.data() + at, kCall);
        benchmark::DoNotOptimize(work[static_cast<size_t>(at)]);
        at += kCall;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCall);
}
BENCHMARK(BM_CodecHfSmoother)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velorin
