// The FM hiss remover on stereo music-like noise with an anti-phase hiss,
// as the chain front hands it blocks above order 9: one block of 4,096
// windowed pairs per iteration through the block stream, 2,048 of them new
// (the chain's default geometry at 44.1 kHz); x_realtime is the stream time
// it processes per second of wall time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "core/AlignedAlloc.h"
#include "core/FftSpecs.h"
#include "dsp/FftWorkMemory.h"
#include "modules/input/FmHissRemover.h"
#include "modules/input/FmHissRemoverSettings.h"

namespace velorin {

namespace {

void BM_FmHissRemover(benchmark::State& state)
{
    static const bool specs = (initFftSpecs(), true);
    (void)specs;
    const int32_t length = static_cast<int32_t>(state.range(0));
    const int32_t advance = length / 2;
    const float rate = 44100.0f;
    FmHissRemoverSettings settings;
    settings.enabled = 1;
    AlignedPtr<FmHissRemover> remover = makeAligned<FmHissRemover>(&settings);
    FftWorkMemory work;
    if (!remover || !work.allocate(true)) {
        state.SkipWithError("allocation failed");
        return;
    }
    remover->attachWorkMemory(work);
    remover->setSampleRate(rate);
    remover->updateOrder(FmHissRemover::kMaxOrder);
    std::vector<float> window(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) {
        const double s = std::sin(M_PI * (i + 0.5) / length);
        window[i] = static_cast<float>(s * s);
    }
    std::vector<float> input(2 * static_cast<size_t>(length));
    std::vector<float> output(input.size());
    unsigned s = 12345u;
    for (int32_t i = 0; i < length; ++i) {
        s = s * 1664525u + 1013904223u;
        const float common = 10000.0f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
        s = s * 1664525u + 1013904223u;
        const float hiss = 300.0f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
        input[2 * i] = window[i] * (common + hiss);
        input[2 * i + 1] = window[i] * (common - hiss);
    }
    AnalysisTables tables;
    tables.synthesisWindow = window.data();
    BlockInfo info;
    info.frameLength = length;
    info.overlap = length - advance;
    info.fftOrder = 12;
    info.sampleRate = rate;
    info.tables = &tables;
    BlockContext context = interleavedOf(blockOf(input.data(), 2, info, &work, nullptr, output.data()));
    context.length = length;
    context.rowCount = 8;
    for (auto _ : state) {
        remover->process(context);
        context.row = (context.row + 1) % context.rowCount;
        benchmark::DoNotOptimize(output.data());
    }
    const double seconds = static_cast<double>(state.iterations()) * advance / rate;
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    remover.reset();
    work.release();
}

}  // namespace

BENCHMARK(BM_FmHissRemover)->Arg(4096);

}  // namespace velorin
