// A lane's table rebuild for a new geometry: the full set of the processing
// frame (2,048 with an overlap of 1,536, FFT order 11) and a compact set of
// the composite frame (8,192 with 6,144), built (sharing off) and taken from
// a set another rebuild built for the same keys, in rebuilds a second.
#include <benchmark/benchmark.h>

#include "core/ScratchPool.h"
#include "dsp/AnalysisTables.h"

namespace velorin {

namespace {

AnalysisTableSpec geometryRecord(int32_t n, int32_t v, int32_t order, ScratchPool* pool)
{
    AnalysisTableSpec s;
    s.frameLength = n;
    s.overlap = v;
    s.tailOverlap = v;
    s.fftOrder = order;
    s.sampleRate = 44100.0f;
    s.scratchPool = pool;
    s.hop = n - v;
    s.overlapsHalf = n / 2 < v;
    return s;
}

void BM_AnalysisTablesRebuild(benchmark::State& state)
{
    const bool taken = state.range(0) != 0;
    ScratchPool* pool = ScratchPool::create();
    AnalysisTables* full = AnalysisTables::create(4096);
    CompactAnalysisTables* compact = CompactAnalysisTables::create(16384);
    if (!pool || !full || !compact) {
        state.SkipWithError("no tables");
        return;
    }
    const bool was = AnalysisTables::shareBuiltSets(taken);
    const AnalysisTableSpec other = geometryRecord(1024, 512, 10, pool);
    const AnalysisTableSpec fullGeometry = geometryRecord(2048, 1536, 11, pool);
    const AnalysisTableSpec compactGeometry = geometryRecord(8192, 6144, 13, pool);
    AnalysisTables::rebuild(full, fullGeometry, 0);  // kept for the taken form
    AnalysisTables::rebuild(compact, compactGeometry, 0);
    for (auto _ : state) {
        state.PauseTiming();
        AnalysisTables::rebuild(full, other, 0);  // new keys for the next rebuild
        AnalysisTables::rebuild(compact, other, 0);
        state.ResumeTiming();
        AnalysisTables::rebuild(full, fullGeometry, 0);
        AnalysisTables::rebuild(compact, compactGeometry, 0);
    }
    AnalysisTables::shareBuiltSets(was);
    AnalysisTables::destroy(full);
    CompactAnalysisTables::destroy(compact);
    ScratchPool::destroy(pool);
}
BENCHMARK(BM_AnalysisTablesRebuild)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace velorin
