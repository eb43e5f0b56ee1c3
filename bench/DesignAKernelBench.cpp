// The design-A band gain loop through AgcEngine::runKernelsA, one channel at
// 48 kHz, a block of 4096 samples per call, undecimated and decimated by 16:
// the Direct loop as the whole-band AGC runs it by default (V window), the
// Direct loop with the overload level test and the U window, Fam0 with the
// peak test, no attack window, progressive release and move to target, and
// the families at their defaults (V window): Fam0, Fam1 ("Peak"), Fam2,
// Fam3 and Fam4 (the family byte clear).
// "x_realtime" is seconds of audio per second of work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "AgcEngineBenchRig.h"
#include "dynamics/kernels/DesignAKeys.h"
#include "tests/dynamics/AgcEngineState.h"

namespace velorin {

using namespace benchrig;

namespace {

void BM_DesignAKernel(benchmark::State& state)
{
    const int32_t tuple = static_cast<int32_t>(state.range(0));
    const int32_t shift = static_cast<int32_t>(state.range(1));
    BenchEngine rig;
    AgcEngineSettings* s = rig.settings;
    rig.sub->detectionType = 9;
    s->symmetricAgc = tuple < 2 ? 1 : 0;
    // Fam0, Fam1, Fam2 by the peak mode; Fam3, Fam4 with the family byte clear.
    static const int32_t kPeakModes[] = {0, 1, 2, 1, 0};
    static const BlockA kBlocks[] = {BlockA::Fam0Plain, BlockA::Fam1Plain, BlockA::Fam2Plain,
                                     BlockA::Fam3Plain, BlockA::Fam4Plain};
    if (tuple == 1) {
        s->vavazadoruvoOffset = 1.995f;
        s->windowShape = 1;
    } else if (tuple == 2) {
        s->vavazadoruvoOffset = 1.995f;
        s->vavazadoruvoPeakMode = 1;
        s->windowShape = 3;
        s->progressiveRelease = 1;
        s->gateDriftRate = 2.0f;
        s->gateDriftMaxRate = 2.0f;
    }
    AgcEngine& e = rig.make();
    if (tuple >= 3) e.setBandSwitches(false, tuple < 6);
    rig.pool->reset();
    e.prepareBlock(rig.work, rig.info);
    e.releaseScratch();
    if (tuple >= 3) {
        AgcEngineState::adaptivePeakMode(
            e) = kPeakModes[tuple - 3];  // "Peak mode" offers no 2: set on the engine
        if (designAChoice(e).block != kBlocks[tuple - 3]) {
            state.SkipWithError("the settings do not reach the family");
            return;
        }
    }
    AgcEngineState::decimationShift(e) = shift;
    AgcEngineState::decimation(e) = 1 << shift;
    AgcEngineState::commitPos(e) = 2048 >> shift;
    std::vector<float> gains(2 * AgcEngine::kRow), levels(2 * AgcEngine::kRow), aux(2 * AgcEngine::kRow);
    std::vector<float> side(AgcEngine::kRow, 1.0f);
    const int32_t n = 4096;
    for (int32_t i = 0; i < AgcEngine::kRow; ++i) {
        levels[i] = 3000.0f * (1.2f + static_cast<float>(std::sin(0.01 * i)));
        aux[i] = 1.3f * levels[i];
    }
    AgcEngineState::bandGainBuffers(e)[0] = gains.data();
    AgcEngineState::auxLevels(e) = aux.data();
    for (auto _ : state) {
        e.runKernelsA(levels.data(), 0, side.data(), 0, n);
        benchmark::DoNotOptimize(gains[100]);
    }
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * n / kRate,
                                                      benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_DesignAKernel)->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {0, 4}})->ArgNames({"tuple", "shift"});

}  // namespace velorin
