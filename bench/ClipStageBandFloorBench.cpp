// The band floors of a clip stage's medium frame rows (bins 16 .. 512 of a
// row of 1,024-point frames, the wide neighbourhood, stage mode 0): Arg(0)
// the bin pass stepping its counters and taking its quotients and roots bin
// by bin, Arg(1) with the per-range tables. Each step floors one row of
// noise magnitudes (copied in first).
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "clipping/AdvancedClipper.h"
#include "clipping/ClipStage.h"
#include "clipping/ClipperSettings.h"
#include "core/AlignedAlloc.h"
#include "core/CpuFeatures.h"
#include "core/FftSpecs.h"
#include "core/ScratchPool.h"
#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/FftWorkMemory.h"

#include "ClipStageBenchRig.h"

namespace velorin {

// The benchmark's reach into the stage's parameters.
template <>
struct ModuleStateAccess<ClipStage> {
    static StageParameters& params(ClipStage& m) { return m.params(); }
};

namespace {

void BM_ClipStageBandFloor(benchmark::State& state)
{
    initFftSpecs();
    detectCpu();
    ClipperSettings settings;
    settings.setDefaults();
    AlignedPtr<AdvancedClipper> clipper = makePrepared<AdvancedClipper>(BlockSpec{}, &settings, 42, false,
                                                                        false, nullptr, -1);
    ScratchPool* pool = ScratchPool::create();
    FftWorkMemory work[2];
    if (!clipper || !pool || !work[0].allocate(false) || !work[1].allocate(false)) {
        state.SkipWithError("allocation failed");
        return;
    }
    // One silent block prepares the stage.
    constexpr int32_t kN = 4096;
    runSilentClipperBlock(*clipper, pool, work, kN, 12);
    ClipStage& stage = *clipper->stage(0);
    StageParameters& q = ModuleStateAccess<ClipStage>::params(stage);
    q.stageMode = 0;
    q.floorStrengthSmall = 0.4f;
    q.floorStrengthLarge = 1.5f;
    q.floorOffsetScale = 0.5f;
    q.floorCapFactor = 0.8f;
    constexpr int32_t kBins = 512;
    std::vector<float> source(2 * kBins + 16);
    unsigned s = 7u;
    for (int32_t k = 0; k <= kBins; ++k) {
        s = s * 1664525u + 1013904223u;
        const float v = 2000.0f + 60000.0f * static_cast<float>(s >> 8) / 16777216.0f;
        source[2 * k] = source[2 * k + 1] = v;
    }
    std::vector<float> row(source.size());
    ClipStage::useFloorBinTables(state.range(0) != 0);
    for (auto _ : state) {
        std::copy(source.begin(), source.end(), row.begin());
        stage.applyBandFloor(16, kBins, row.data(), 1.0f);
        benchmark::DoNotOptimize(row[kBins]);
    }
    ClipStage::useFloorBinTables(true);
    clipper.reset();
    for (FftWorkMemory& w : work) w.release();
    ScratchPool::destroy(pool);
}

}  // namespace

BENCHMARK(BM_ClipStageBandFloor)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace velorin
