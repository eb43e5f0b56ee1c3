// The speech detection on stereo noise, one block per iteration,
// with both analyses on: x_realtime is the stream time it analyses per
// second of wall time at 44.1 kHz.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/AlignedAlloc.h"
#include "core/FftSpecs.h"
#include "modules/input/AnalFmDeModule.h"
#include "modules/input/VoiceDetectionSettings.h"

namespace velorin {

namespace {

void BM_AnalFmDe(benchmark::State& state)
{
    static const bool specs = (initFftSpecs(), true);
    (void)specs;
    const int32_t length = static_cast<int32_t>(state.range(0));
    const int32_t overlap = length / 2;
    const float rate = 44100.0f;
    VoiceDetectionSettings settings;
    settings.on = 1;
    AlignedPtr<AnalFmDeModule> module = makeAligned<AnalFmDeModule>(&settings);
    FftWorkMemory work;
    if (!module || !work.allocate(false)) {
        state.SkipWithError("allocation failed");
        return;
    }
    std::vector<float> window(static_cast<size_t>(length), 1.0f);
    std::vector<float> samples(2 * AnalFmDeModule::kStride);
    unsigned s = 12345u;
    for (float& x : samples) {
        s = s * 1664525u + 1013904223u;
        x = 10000.0f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
    AnalysisTables tables;
    tables.analysisRatio = window.data();
    BlockInfo info;
    info.frameLength = length;
    info.overlap = overlap;
    info.sampleRate = rate;
    info.tables = &tables;
    BlockContext context = blockOf(samples.data(), 2, info, &work);
    context.length = length;
    for (auto _ : state) {
        module->process(context);
        benchmark::DoNotOptimize(module->voiceResult());
    }
    const double seconds = static_cast<double>(state.iterations()) * (length - overlap) / rate;
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    module.reset();
    work.release();
}

}  // namespace

BENCHMARK(BM_AnalFmDe)->Arg(1024)->Arg(4096);

}  // namespace velorin
