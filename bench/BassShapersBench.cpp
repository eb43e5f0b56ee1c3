// The bass clipper, the Basstardizer and the brilliance module on the lanes'
// default framing (see BenchLane.h): one iteration is one block of 2,048 new
// samples.
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchLane.h"
#include "clipping/AdvancedClipper.h"
#include "core/AlignedAlloc.h"
#include "modules/bass/BassClipper.h"
#include "modules/bass/Basstardizer.h"
#include "modules/stereo/BrillianceModule.h"

namespace velorin {

namespace {

using bench::BenchLane;

// The default settings with the threshold low enough to clip the tones;
// the valley filling of an unchanged clipped bass from the spectrum its
// first low pass kept (arg 1) or through a transform of its own (arg 0).
void BM_BassClipper(benchmark::State& state)
{
    const bool before = BassClipper::useKeptValleySpectrum(state.range(0) != 0);
    BenchLane lane;
    BassClipperSettings settings;
    settings.threshold = 0.1f;
    auto m = makeAligned<BassClipper>(&settings);
    uint8_t toggle = 0;
    lane.run(state, [&](float* b) { m->process(blockOf(b, 2, lane.layout, &lane.work, &toggle)); });
    state.counters["keptBlocks"] = benchmark::Counter(static_cast<double>(m->keptValleySpectraTaken()),
                                                      benchmark::Counter::kAvgIterations);
    BassClipper::useKeptValleySpectrum(before);
}

// With the harmonics filter and the lane clipper's short-time limit.
void BM_BassClipperHarmonicsFilter(benchmark::State& state)
{
    BenchLane lane;
    BassClipperSettings settings;
    settings.threshold = 0.1f;
    settings.removeHarmonics = 0.5f;
    ClipperSettings clipperSettings;
    clipperSettings.setDefaults();
    auto clipper = makePrepared<AdvancedClipper>(BlockSpec{}, &clipperSettings, -1, false, true, nullptr, -1);
    auto m = makeAligned<BassClipper>(&settings);
    uint8_t toggle = 0;
    m->useClipper(clipper.get());
    lane.run(state, [&](float* b) { m->process(blockOf(b, 2, lane.layout, &lane.work, &toggle)); });
}

// One Basstardizer of the flavour on the block settings, in the mode.
void runBasstardizer(benchmark::State& state, bool immersive, const BasstardizerSettings& settings,
                     int32_t mode)
{
    BenchLane lane;
    auto m = makeAligned<Basstardizer>(immersive, &settings);
    m->setMode(mode);
    uint8_t toggle = 0;
    lane.run(state, [&](float* b) { m->process(blockOf(b, 2, lane.layout, &lane.work, &toggle)); });
}

void BM_BasstardizerImmersive(benchmark::State& state)
{
    runBasstardizer(state, true, ImmersiveBassSettings(), Basstardizer::kAlone);
}

void BM_BasstardizerImmersiveCleanup(benchmark::State& state)
{
    ImmersiveBassSettings settings;
    settings.cleanupAmount = 0.5f;
    runBasstardizer(state, true, settings, Basstardizer::kAlone);
}

void BM_BasstardizerLegacy(benchmark::State& state)
{
    runBasstardizer(state, false, LegacyBassBoostSettings(), Basstardizer::kFirstOfPair);
}

// Argument 1: the fast arithmetic (the module's default); 0: every step
// exact.
void BM_Brilliance(benchmark::State& state)
{
    BenchLane lane;
    BrillianceSettings settings;
    auto m = makeAligned<BrillianceModule>(&settings);
    m->prepare(chainBlockSpec());
    m->setFastArithmetic(static_cast<uint8_t>(state.range(0)));
    std::vector<float> common(2 * 4224 + 64, 0.0f);
    uint8_t toggle = 0;
    lane.run(state, [&](float* b) {
        m->process(withScratch(blockOf(b, 2, lane.layout, &lane.work, &toggle), common.data()));
    });
}

}  // namespace

BENCHMARK(BM_BassClipper)->ArgName("kept")->Arg(1)->Arg(0);
BENCHMARK(BM_BassClipperHarmonicsFilter);
BENCHMARK(BM_BasstardizerImmersive);
BENCHMARK(BM_BasstardizerImmersiveCleanup);
BENCHMARK(BM_BasstardizerLegacy);
BENCHMARK(BM_Brilliance)->Arg(1)->Arg(0)->ArgName("fast");

}  // namespace velorin
