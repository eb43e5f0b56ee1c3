// The input filters, the phase rotators and the FFT band dynamics on the
// lanes' default framing: 44.1 kHz, blocks of N = 4,096 with an overlap of
// 2,048, two channels. One iteration is one block, that is 2,048 new
// samples; "x_realtime" is the speed against real time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "dsp/AnalysisTables.h"
#include "dsp/FftWorkMemory.h"
#include "dsp/PhaseRotator.h"
#include "framework/base/CpuFeatures.h"
#include "framework/base/FftSpecs.h"
#include "framework/base/ScratchPool.h"
#include "modules/fftdynamics/NoiseGate.h"
#include "modules/fftdynamics/OldMultiband.h"
#include "modules/phase/LowLatencyPhaseRotator.h"
#include "modules/restoration/Bandpass.h"
#include "modules/restoration/FftEqualizer.h"
#include "modules/spectral/FftStereoProcessor.h"
#include "modules/stereo/ReverbProtection.h"

namespace velorin {

namespace {

constexpr int32_t kLength = 4096;
constexpr int32_t kOverlap = 2048;
constexpr float kRate = 44100.0f;
constexpr int32_t kStride = 4224;

// The lane's block record with its tables, pool and work memory, and a
// windowed stereo block of tones and noise.
struct BenchLane {
    BenchLane()
    {
        static bool ready = false;
        if (!ready) {
            initFftSpecs();
            detectCpu();
            ready = true;
        }
        pool = ScratchPool::create();
        tables = AnalysisTables::create(kStride);
        layout.frameLength = kLength;
        layout.overlap = layout.tailOverlap = kOverlap;
        layout.fftOrder = 12;
        layout.sampleRate = kRate;
        layout.tables = tables;
        layout.scratchPool = pool;
        layout.refresh(0);
        work.allocate(true);
        input.assign(2 * kStride, 0.0f);
        unsigned s = 7;
        for (int c = 0; c < 2; ++c) {
            for (int32_t i = 0; i < kLength; ++i) {
                s = s * 1664525u + 1013904223u;
                const double t = i / 44100.0;
                const double v = 6000.0 * std::sin(2.0 * M_PI * (c ? 210.0 : 190.0) * t)
                                 + 3000.0 * std::sin(2.0 * M_PI * 2300.0 * t + c)
                                 + 1500.0 * (static_cast<double>(s >> 8) / 8388608.0 - 1.0);
                input[c * kStride + i] = static_cast<float>(v) * tables->synthesisWindow[i];
            }
        }
        block = input;
    }
    ~BenchLane()
    {
        work.release();
        AnalysisTables::destroy(tables);
        ScratchPool::destroy(pool);
    }

    // Runs one block per iteration through `step` on a fresh copy of the
    // input block.
    void run(benchmark::State& state, const std::function<void(float*)>& step)
    {
        for (auto _ : state) {
            state.PauseTiming();
            block = input;
            pool->reset();
            state.ResumeTiming();
            step(block.data());
            benchmark::DoNotOptimize(block[100]);
        }
        const double seconds = static_cast<double>(state.iterations()) * (kLength - kOverlap) / kRate;
        state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    }

    AnalysisTableSpec layout;
    AnalysisTables* tables = nullptr;
    ScratchPool* pool = nullptr;
    FftWorkMemory work;
    std::vector<float> input;
    std::vector<float> block;
};

void BM_HighPassOrder8(benchmark::State& state)
{
    BenchLane lane;
    BandpassSettings settings;
    settings.order = 8;
    std::unique_ptr<Bandpass> m(new Bandpass(&settings));
    m->cutoffHz = 30.0f;
    lane.run(state, [&](float* b) {
        uint8_t toggle = 0;
        m->process(lane.layout, b, 2, &toggle);
    });
}

void BM_FftEqualizer(benchmark::State& state)
{
    BenchLane lane;
    std::unique_ptr<EqualizerSettings> settings(new EqualizerSettings());
    settings->setDefaults();
    std::unique_ptr<FftEqualizer> m(new FftEqualizer(settings.get(), 0, 0));
    uint8_t toggle = 0;
    lane.run(state, [&](float* b) { m->process(lane.work, lane.layout, b, 2, &toggle); });
}

void BM_NoiseGate(benchmark::State& state)
{
    BenchLane lane;
    NoiseGateSettings settings;
    for (int b = 1; b <= 7; ++b)
        settings.bandThreshold[b] = 40.96f;
    std::unique_ptr<NoiseGate> m(new NoiseGate(&settings));
    lane.run(state, [&](float* b) { m->process(lane.work, lane.layout, b, true); });
}

void BM_OldMultiband(benchmark::State& state)
{
    BenchLane lane;
    OldMultibandSettings settings;
    settings.enabled = 1;
    std::unique_ptr<OldMultiband> m(new OldMultiband(&settings));
    lane.run(state, [&](float* b) { m->process(lane.work, lane.layout, b, false); });
}

// Stage ST with everything on: the repair processor's whole path, the
// stereo boost core with the reverb protection and the stereo image
// processor.
void BM_StereoStage(benchmark::State& state)
{
    BenchLane lane;
    StereoProcessorSettings records[2];
    for (StereoProcessorSettings& r : records) {
        r.applyMode();
        r.enabled = 1;
    }
    records[0].maxAngle = 0.6666667f;
    records[0].centerAngle = 0.7777778f;
    records[0].phaseLimitEnabled = 1;
    records[0].azimuthEnabled = 1;
    records[1].boostEnabled = 1;
    records[1].phaseMultiplier = 1.2f;
    records[1].separationMultiplier = 1.3f;
    ReverbProtectionSettings protection;
    protection.enabled = 1;
    OldMultibandSettings multiband;
    std::unique_ptr<FftStereoProcessor> repair(new FftStereoProcessor(&records[0]));
    std::unique_ptr<FftStereoProcessor> image(new FftStereoProcessor(&records[1]));
    std::unique_ptr<ReverbProtection> boost(new ReverbProtection(&protection));
    uint8_t toggle = 0;
    lane.run(state, [&](float* b) {
        repair->process(lane.work, lane.layout, lane.pool, b, &toggle, false);
        boost->refreshFrom(multiband);
        boost->processStage(lane.work, lane.layout, lane.pool, b, 2);
        image->process(lane.work, lane.layout, lane.pool, b, &toggle, false);
    });
}

void BM_LowLatencyPhaseRotator(benchmark::State& state)
{
    BenchLane lane;
    PhaseRotatorSettings rotation;
    LowLatencyPhaseRotatorSettings settings;
    std::unique_ptr<PhaseRotator> rotator(new PhaseRotator(&rotation));
    std::unique_ptr<LowLatencyPhaseRotator> m(new LowLatencyPhaseRotator(&settings));
    uint8_t toggle = 0;
    lane.run(state, [&](float* b) { m->process(lane.work, lane.layout, lane.pool, b, 2, rotator.get(), &toggle); });
}

void BM_PhaseRotator(benchmark::State& state)
{
    BenchLane lane;
    PhaseRotatorSettings settings;
    std::unique_ptr<PhaseRotator> m(new PhaseRotator(&settings));
    m->sampleRate = kRate;
    uint8_t toggle = 0;
    lane.run(state, [&](float* b) {
        m->setOrder(12);
        m->updatePhaseTable();
        m->process(lane.work, b, 2, &toggle);
    });
}

}  // namespace

BENCHMARK(BM_HighPassOrder8);
BENCHMARK(BM_FftEqualizer);
BENCHMARK(BM_NoiseGate);
BENCHMARK(BM_OldMultiband);
BENCHMARK(BM_StereoStage);
BENCHMARK(BM_LowLatencyPhaseRotator);
BENCHMARK(BM_PhaseRotator);

}  // namespace velorin
