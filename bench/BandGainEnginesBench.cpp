// The design-B band gain member of the multiband AGC engines (peak cell,
// release gate, no step shaping) on the stereo bands of several engines at
// once, 4096 positions a band: range(0) the engines (3 or 4), range(1) 0
// for the engines two at a time in four lanes (the last one alone, its two
// channels repeated in the other two lanes), 1 for all of them in the eight
// lanes of one stream. ns per position and channel.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "AgcEngineBenchRig.h"
#include "dynamics/kernels/BandGainKernelB.h"
#include "tests/dynamics/AgcEngineState.h"

namespace velorin {

using namespace benchrig;

namespace {

struct EngineRows {
    EngineRows()
    {
        engine = &rig.make();
        rig.pool->reset();
        engine->prepareBlock(rig.work, rig.info);
        engine->releaseScratch();
        AgcEngineState::bandGainBuffers(*engine)[0] = gains.data();
        AgcEngineState::commitPos(*engine) = 2048;
    }
    BenchEngine rig;
    AgcEngine* engine;
    std::vector<float> gains = std::vector<float>(2 * AgcEngine::kRow);
    std::vector<float> levels = std::vector<float>(2 * AgcEngine::kRow);
    std::vector<float> side = std::vector<float>(AgcEngine::kRow, 1.0f);
};

void BM_BandGainEngines(benchmark::State& state)
{
    constexpr KeyB key{
        ExpMode::ExpOff, AttackMode::AtkFree, ReleaseMode::RelFree, DetectionCell::Peak, false, true};
    using Kernel = BandGainKernelB<key>;
    const auto count = static_cast<int32_t>(state.range(0));
    const bool together = state.range(1) != 0;
    std::vector<std::unique_ptr<EngineRows>> rows;
    AgcEngine* engines[4];
    const float* levels[4];
    const float* sides[4];
    for (int32_t n = 0; n < count; ++n) {
        rows.push_back(std::make_unique<EngineRows>());
        EngineRows& r = *rows.back();
        for (int32_t i = 0; i < 2 * AgcEngine::kRow; ++i)
            r.levels[i] = 3000.0f * (1.2f + static_cast<float>(std::sin(0.01 * i + n)));
        engines[n] = r.engine;
        levels[n] = r.levels.data();
        sides[n] = r.side.data();
    }
    const int32_t positions = 4096;
    for (auto _ : state) {
        if (together) {
            Kernel::runEngines(engines, levels, sides, count, 0, positions, 1.0f, 0, 0);
        } else {
            Kernel::runEngines(engines, levels, sides, 2, 0, positions, 1.0f, 0, 0);
            if (count == 4)
                Kernel::runEngines(engines + 2, levels + 2, sides + 2, 2, 0, positions, 1.0f, 0, 0);
            else
                Kernel::runPair(*engines[2], levels[2], sides[2], 0, positions, 1.0f, 0, 0);
        }
        benchmark::DoNotOptimize(rows[0]->gains[100]);
    }
    state.counters["ns_per_position"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 2 * count * positions,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_BandGainEngines)->Args({3, 0})->Args({3, 1})->Args({4, 0})->Args({4, 1});

}  // namespace velorin
