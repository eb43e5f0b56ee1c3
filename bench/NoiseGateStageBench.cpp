// The highs stage frame around a spectral worker, with the worker and the
// gate standing in as no-ops: the cost of the input copy, the channel swap,
// the mirror and the gate's subtract and add-back on stereo blocks of 4,096
// samples overlapping by 2,048 at 44.1 kHz (range 0: direct path; 1: every
// step). "x_realtime" counts 2,048 new samples per block.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/ScratchPool.h"
#include "modules/input/NoiseGateStage.h"

namespace velorin {

namespace {

struct NoHost final : NoiseGateStageHost {
    void runWorker(float* samples, bool) override { benchmark::DoNotOptimize(samples[0]); }
    void runGate(float* samples) override { benchmark::DoNotOptimize(samples[0]); }
};

void BM_NoiseGateStage(benchmark::State& state)
{
    ScratchPool* pool = ScratchPool::create();
    if (!pool) {
        state.SkipWithError("allocation failed");
        return;
    }
    std::vector<float> block(2 * 4224, 100.0f), mirror(2 * 4224, 0.0f);
    uint8_t toggle = 0;
    NoiseGateStageCall call;
    call.block = block.data();
    call.length = 4096;
    call.channels = 2;
    call.orderToggle = &toggle;
    call.pool = pool;
    if (state.range(0)) {
        call.mirrorChange = true;
        call.mirrorBuffer = mirror.data();
        call.swapChanges = true;
        call.gateLevel = 4.0f;
    }
    NoHost host;
    for (auto _ : state) runNoiseGateStage(call, host);
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 2048 / 44100.0, benchmark::Counter::kIsRate);
    ScratchPool::destroy(pool);
}

}  // namespace

BENCHMARK(BM_NoiseGateStage)->Arg(0)->Arg(1);

}  // namespace velorin
