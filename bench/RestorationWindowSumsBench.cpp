// The dequantizer with the chain's adaptive window: the tolerance window
// changes with every frame's edge level, so every frame rebuilds the
// sub-block positions' windows and their sums. Stereo frames of 4,096
// samples, two levels in turn, 8 input bits, "All" block sizes, both
// channels on this thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/AlignedAlloc.h"
#include "core/CpuFeatures.h"
#include "modules/restoration/Dequantizer.h"
#include "tests/modules/RepairTestSupport.h"

namespace velorin {

namespace {

constexpr int kOrder = 12;
constexpr int kLength = 4096;
constexpr int kStride = 4224;

void BM_DequantizerAdaptiveWindow(benchmark::State& state)
{
    detectCpu();
    LaneFraming lane(kOrder);
    std::vector<float> frames[2];
    for (int f = 0; f < 2; ++f) {
        frames[f].assign(2 * kStride + 64, 0.0f);
        unsigned seed = 11 + f;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kLength; ++i) {
                const double t = static_cast<double>(i) / 44100.0;
                seed = seed * 1664525u + 1013904223u;
                double v = (f ? 0.5 : 1.0) * (8000.0 * std::sin(6.2831853 * (110.0 + 30.0 * c) * t) +
                                              5000.0 * std::sin(6.2831853 * 233.1 * t)) +
                           1500.0 * (static_cast<double>(seed >> 8) / 8388608.0 - 1.0);
                v = 256.0 * std::round(v / 256.0);
                frames[f][c * kStride + i] = static_cast<float>(v) * lane.tables->synthesisWindow[i];
            }
    }
    DequantizerSettings settings;
    settings.enabled = 1;
    settings.inputBits = 8.0f;
    AlignedPtr<Dequantizer> engine = Dequantizer::create(&settings, 50);
    AlignedPtr<DequantizerStage> stage = makeAligned<DequantizerStage>(engine.get());
    std::vector<float> subBlocks(2 * kStride), block(2 * kStride + 64);
    int64_t k = 0;
    for (auto _ : state) {
        std::copy(frames[k & 1].begin(), frames[k & 1].end(), block.begin());
        BlockContext c = lane.context(block.data(), 2, nullptr);
        c.scratch = subBlocks.data();
        stage->setAdaptiveWindow(true);
        stage->process(c);
        benchmark::DoNotOptimize(block[100]);
        ++k;
    }
}

}  // namespace

BENCHMARK(BM_DequantizerAdaptiveWindow)->Unit(benchmark::kMicrosecond);

}  // namespace velorin
