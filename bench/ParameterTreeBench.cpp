// The parameter tree of the pages outside the audio pages, built as at
// start-up (option lists filled, every parameter finished and registered),
// and one waveform render of a full-length window into 1,024 columns.
#include <benchmark/benchmark.h>

#include <vector>

#include "../tests/pages/TreeTestSupport.h"
#include "params/GraphBuffer.h"

namespace velorin {

namespace {

void BM_ParameterTreeBuild(benchmark::State& state)
{
    for (auto _ : state) {
        BuiltTree tree;
        benchmark::DoNotOptimize(tree.size());
    }
    state.SetLabel("whole tree with finishConstruction, target < 100 ms");
}
BENCHMARK(BM_ParameterTreeBuild)->Unit(benchmark::kMillisecond);

void BM_WaveRender(benchmark::State& state)
{
    const int32_t count = GraphBuffer::kMaxFloats;
    std::vector<float> samples(static_cast<size_t>(count));
    unsigned s = 12345u;
    for (float& x : samples) {
        s = s * 1664525u + 1013904223u;
        x = 30000.0f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
    GraphBuffer buffer;
    buffer.reserve(count, false);
    const RenderWindow window{samples.data(), count, nullptr, 0};
    for (auto _ : state) {
        buffer.renderColumns(window, 1024, 300, 0);
        benchmark::DoNotOptimize(buffer.records.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetLabel("7,680,000 samples into 1,024 columns, target < 5 ms");
}
BENCHMARK(BM_WaveRender)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace velorin
