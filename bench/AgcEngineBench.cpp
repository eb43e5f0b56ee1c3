// AgcEngine::process on 48 kHz stereo blocks of 4096 samples with a
// hop of 2048, as a chain stage runs it: a peak engine with its one band,
// one with every band it can run (five speed variants and the three extra
// bands), and the same undecimated in symmetrical RMS with both speed
// limits and exponential release. "x_realtime" is seconds of audio per
// second of work. The design-B band gain loops alone: ns per position of
// one member per cell and group, and of the peak members for two channels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <new>
#include <vector>

#include "AgcEngineBenchRig.h"
#include "dynamics/kernels/BandGainKernelB.h"
#include "dynamics/kernels/KernelDispatch.h"
#include "tests/dynamics/AgcEngineState.h"

namespace velorin {

using namespace benchrig;

namespace {

void BM_AgcEngineBlock(benchmark::State& state)
{
    const bool allBands = state.range(0) != 0;
    const bool limitedSymmetrical = state.range(0) == 2;
    BenchEngine rig;
    AgcEngineSubSettings* sub = rig.sub;
    AgcEngineSettings* settings = rig.settings;
    if (allBands) {
        settings->maxDynamicAdjust = 2.0f;  // five speed variants
        settings->maxSpeedup = 1.0f;
        settings->maxSlowdown = 1.0f;
        settings->extraBandsOn = 1;  // and the three extra bands
    }
    if (limitedSymmetrical) {
        sub->detectionType = 9;
        settings->symmetricAgc = 1;
        settings->exponentialRelease = 0.5f;
        settings->maxAttackSpeed = 20.0f;
        settings->maxReleaseSpeed = 20.0f;
    }
    AgcEngine* engine = &rig.make();
    const BlockInfo& info = rig.info;
    ScratchPool* pool = rig.pool;
    FftWorkMemory* work = rig.work;
    const AnalysisTables* tables = rig.tables;

    // Music-like material: two partials whose level moves over the blocks.
    std::vector<float> source(2 * AgcEngine::kRow * 16);
    for (int32_t b = 0; b < 16; ++b) {
        const float level = 4000.0f + 2000.0f * static_cast<float>(b % 5);
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < info.frameLength; ++i) {
                const double t = static_cast<double>(b * info.hop + i) / kRate;
                source[(2 * b + c) * AgcEngine::kRow + i] = level *
                                                            static_cast<float>(
                                                                std::sin(2.0 * M_PI * 220.0 * t) +
                                                                0.5 * std::sin(2.0 * M_PI * 3100.0 * t + c)) *
                                                            tables->synthesisWindow[i];
            }
    }
    std::vector<float> block(2 * AgcEngine::kRow);
    uint8_t order = 0;
    int32_t b = 0;
    for (auto _ : state) {
        std::copy(source.begin() + 2 * b * AgcEngine::kRow, source.begin() + 2 * (b + 1) * AgcEngine::kRow,
                  block.begin());
        pool->reset();
        engine->process(blockOf(block.data(), 2, info, work, &order));
        benchmark::DoNotOptimize(block[100]);
        b = (b + 1) % 16;
    }
    state.counters["bands"] = static_cast<double>(AgcEngineState::bandCount(*engine) +
                                                  AgcEngineState::extraBands(*engine) +
                                                  AgcEngineState::extraBandsFlag(*engine));
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * info.hop / kRate, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(BM_AgcEngineBlock)->Arg(0)->Arg(1)->Arg(2)->ArgName("allBands");

namespace {

// A prepared engine with its scratch released, and the rows one band gain
// member's span reads and writes (the gain rows are the engine's first band's).
struct KernelRows {
    explicit KernelRows(BenchEngine& rig) : engine(&rig.make())
    {
        rig.pool->reset();
        engine->prepareBlock(rig.work, rig.info);
        engine->releaseScratch();
        AgcEngineState::bandGainBuffers(*engine)[0] = gains.data();
    }
    AgcEngine* engine;
    std::vector<float> gains = std::vector<float>(2 * AgcEngine::kRow);
    std::vector<float> levels = std::vector<float>(2 * AgcEngine::kRow);
    std::vector<float> side = std::vector<float>(AgcEngine::kRow, 1.0f);
};

// One member per cell (shaping, gate, no level cap, speed not 1) of one
// group, on one band of a prepared engine: ns per position.
template <ExpMode Ex, AttackMode At, ReleaseMode Re>
void BM_BandGainKernel(benchmark::State& state)
{
    const auto cell = static_cast<DetectionCell>(state.range(0));
    BenchEngine rig;
    rig.sub->detectionType = cell == DetectionCell::SymPeak ? 10 : cell == DetectionCell::SymRms ? 9 : 0;
    KernelRows rows(rig);
    AgcEngine* engine = rows.engine;
    std::vector<float>& gains = rows.gains;
    std::vector<float>& levels = rows.levels;
    std::vector<float>& side = rows.side;
    for (int32_t i = 0; i < AgcEngine::kRow; ++i)
        levels[i] = 3000.0f * (1.2f + static_cast<float>(std::sin(0.01 * i)));
    AgcEngineState::commitPos(*engine) = 2048;
    const BandKernelB member =
        groupMembers<Ex, At, Re>()[slotIndex(ReleaseMode::RelFree, cell, false, 1, false)];
    const int32_t n = 4096;
    for (auto _ : state) {
        member(*engine, levels.data(), 0, side.data(), 0, n, 0.8f, 0, 0);
        benchmark::DoNotOptimize(gains[100]);
    }
    state.counters["ns_per_position"] = benchmark::Counter(static_cast<double>(state.iterations()) * n,
                                                           benchmark::Counter::kIsRate |
                                                               benchmark::Counter::kInvert);
}

constexpr int64_t kCells = kDetectionCells;

// The peak cell's member for both channels of a band, with the release gate,
// without (false) and with (true) step shaping: Multiband 1's engines of the
// broadcast settings run the first, the default engine settings the second.
// range(0) 1: both channels at once (runPair), 0: one after the other (run).
// ns per position and channel.
template <bool Shaping>
void BM_BandGainKernelPair(benchmark::State& state)
{
    constexpr KeyB key{
        ExpMode::ExpOff, AttackMode::AtkFree, ReleaseMode::RelFree, DetectionCell::Peak, Shaping, true};
    BenchEngine rig;
    KernelRows rows(rig);
    AgcEngine* engine = rows.engine;
    std::vector<float>& gains = rows.gains;
    std::vector<float>& levels = rows.levels;
    std::vector<float>& side = rows.side;
    for (int32_t i = 0; i < 2 * AgcEngine::kRow; ++i)
        levels[i] = 3000.0f * (1.2f + static_cast<float>(std::sin(0.01 * i)));
    AgcEngineState::commitPos(*engine) = 2048;
    const int32_t n = 4096;
    const bool pair = state.range(0) != 0;
    for (auto _ : state) {
        if (pair) {
            BandGainKernelB<key>::runPair(*engine, levels.data(), side.data(), 0, n, 1.0f, 0, 0);
        } else {
            BandGainKernelB<key>::run(*engine, levels.data(), 0, side.data(), 0, n, 1.0f, 0, 0);
            BandGainKernelB<key>::run(*engine, levels.data(), 1, side.data(), 0, n, 1.0f, 0, 0);
        }
        benchmark::DoNotOptimize(gains[100]);
    }
    state.counters["ns_per_position"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2 * n,
                                                           benchmark::Counter::kIsRate |
                                                               benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_BandGainKernelPair<false>)->Arg(0)->Arg(1);
BENCHMARK(BM_BandGainKernelPair<true>)->Arg(0)->Arg(1);

BENCHMARK(BM_BandGainKernel<ExpMode::ExpOff, AttackMode::AtkFree, ReleaseMode::RelFree>)
    ->DenseRange(0, kCells - 1);
BENCHMARK(BM_BandGainKernel<ExpMode::ExpOff, AttackMode::AtkFree, ReleaseMode::RelLimited>)
    ->DenseRange(0, kCells - 1);
BENCHMARK(BM_BandGainKernel<ExpMode::ExpOff, AttackMode::AtkLimited, ReleaseMode::RelFree>)
    ->DenseRange(0, kCells - 1);
BENCHMARK(BM_BandGainKernel<ExpMode::ExpOff, AttackMode::AtkLimited, ReleaseMode::RelLimited>)
    ->DenseRange(0, kCells - 1);
BENCHMARK(BM_BandGainKernel<ExpMode::ExpOn, AttackMode::AtkFree, ReleaseMode::RelFree>)
    ->DenseRange(0, kCells - 1);
BENCHMARK(BM_BandGainKernel<ExpMode::ExpOn, AttackMode::AtkFree, ReleaseMode::RelLimited>)
    ->DenseRange(0, kCells - 1);
BENCHMARK(BM_BandGainKernel<ExpMode::ExpOn, AttackMode::AtkLimited, ReleaseMode::RelFree>)
    ->DenseRange(0, kCells - 1);
BENCHMARK(BM_BandGainKernel<ExpMode::ExpOn, AttackMode::AtkLimited, ReleaseMode::RelLimited>)
    ->DenseRange(0, kCells - 1);

}  // namespace velorin
