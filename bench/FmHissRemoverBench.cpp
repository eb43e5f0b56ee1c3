// The FM hiss remover on stereo music-like noise with an anti-phase hiss,
// streamed through its order-10 frames one block of pairs per iteration
// (the chain's path for blocks above order 9): x_realtime is the stream
// time it processes per second of wall time at 44.1 kHz.
#include <benchmark/benchmark.h>

#include <vector>

#include "dsp/FftWorkMemory.h"
#include "framework/base/AlignedAlloc.h"
#include "framework/base/FftSpecs.h"
#include "modules/input/FmHissRemover.h"
#include "modules/input/FmHissRemoverSettings.h"

namespace velorin {

namespace {

void BM_FmHissRemover(benchmark::State& state)
{
    static const bool specs = (initFftSpecs(), true);
    (void)specs;
    const int32_t pairs = static_cast<int32_t>(state.range(0));
    const float rate = 44100.0f;
    FmHissRemoverSettings settings;
    settings.enabled = 1;
    AlignedPtr<FmHissRemover> remover = makeAligned<FmHissRemover>("bench", &settings);
    FftWorkMemory work;
    if (!remover || !work.allocate(true)) {
        state.SkipWithError("allocation failed");
        return;
    }
    remover->attachWorkMemory(work);
    remover->sampleRate = rate;
    remover->updateOrder(FmHissRemover::kMaxOrder);
    std::vector<float> input(2 * static_cast<size_t>(pairs));
    std::vector<float> output(input.size());
    unsigned s = 12345u;
    for (int32_t i = 0; i < pairs; ++i) {
        s = s * 1664525u + 1013904223u;
        const float common = 10000.0f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
        s = s * 1664525u + 1013904223u;
        const float hiss = 300.0f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
        input[2 * i] = common + hiss;
        input[2 * i + 1] = common - hiss;
    }
    for (auto _ : state) {
        for (size_t i = 0; i < input.size(); ++i)
            output[i] = remover->streamSample(input[i]);
        benchmark::DoNotOptimize(output.data());
    }
    const double seconds = static_cast<double>(state.iterations()) * pairs / rate;
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    remover.reset();
    work.release();
}

}  // namespace

BENCHMARK(BM_FmHissRemover)->Arg(2048);

}  // namespace velorin
