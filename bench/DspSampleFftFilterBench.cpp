// The sample filter of dsp/Stft4096 (the encoders' RDS data filters) one
// sample at a time against its run form, on runs of 1,024 samples: the
// transforms are the same; what differs is the per-sample bookkeeping.
// Items are samples.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/CpuFeatures.h"
#include "core/FftSpecs.h"
#include "dsp/Stft4096.h"

namespace velorin {

namespace {

void BM_SampleFftFilter(benchmark::State& state)
{
    static const bool ready = [] {
        initFftSpecs();
        detectCpu();
        return true;
    }();
    (void)ready;
    const bool runForm = state.range(0) != 0;
    FftWorkMemory memory;
    if (!memory.allocate(false)) {
        state.SkipWithError("allocation failed");
        return;
    }
    AlignedPtr<Stft4096> filter = Stft4096::create(memory);
    if (!filter) {
        state.SkipWithError("allocation failed");
        return;
    }
    filter->setBand(2400.0f, 0.0f);
    filter->setFilterRate(192000.0f);
    constexpr int32_t kRun = 1024;
    std::vector<float> x(kRun);
    unsigned s = 12345u;
    for (float& v : x) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<float>(s >> 8) / 8388608.0f - 1.0f;
    }
    for (auto _ : state) {
        if (runForm) {
            SampleFftFilter::processRun(*filter, x.data(), kRun);
        } else {
            for (int32_t i = 0; i < kRun; ++i) x[i] = SampleFftFilter::processSample(*filter, x[i]);
        }
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRun);
}

}  // namespace

BENCHMARK(BM_SampleFftFilter)->Arg(0)->Arg(1);

}  // namespace velorin
