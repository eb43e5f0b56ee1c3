// The band engine's gain loop per option class (time per sample, one channel
// of a 4096-sample block), two bands side by side, the multiband container
// with nine band engines and with four AGC engines on 48 kHz stereo blocks
// of 4096 samples with a hop of 2048, with and without the channel-1 worker. "x_realtime" is seconds of audio
// per second of work.
#include <benchmark/benchmark.h>

#include <semaphore.h>

#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "core/ChainJobSlot.h"
#include "core/FftSpecs.h"
#include "core/ScratchPool.h"
#include "dsp/AnalysisTables.h"
#include "dsp/FftWorkMemory.h"
#include "dynamics/BandEngine.h"
#include "dynamics/MultibandDynamics.h"
#include "tests/dynamics/ContainerWorker.h"

namespace velorin {

namespace {

constexpr float kRate = 48000.0f;
constexpr int32_t kLength = 4096;
constexpr int32_t kOverlap = 2048;
constexpr int32_t kRow = BandEngine::kRow;

// Option classes: release (0 curve, 1 continuous, 0.5 blended), look-ahead,
// fast attack, release blend, feedback (0 none, 1 full, 2 half).
void bandEngineKernel(benchmark::State& state)
{
    AgcEngineSubSettings sub;
    CompressorTypeSettings settings;
    settings.engine = &sub;
    sub.feedback = state.range(4) == 0 ? 0.0f : state.range(4) == 1 ? 1.0f : 0.5f;
    sub.ratio = 4.0f;
    sub.threshold = 2000.0f;
    sub.limitLevel = 6000.0f;
    settings.continuousRelease = state.range(0) == 0 ? 0.0f : state.range(0) == 1 ? 1.0f : 0.5f;
    settings.slewSmoothing = 0;
    settings.lookaheadMs = state.range(1) ? 1.0f : 0.0f;
    settings.fastAttackOn = static_cast<uint8_t>(state.range(2));
    settings.releaseTargetBlend = state.range(3) ? 0.3f : 0.0f;
    AlignedPtr<BandEngine> engine = makeBandEngine(&settings);
    std::vector<float> band(2 * kRow, 1.0f);
    engine->setBandSignal(band.data());
    engine->setBlock(kLength, kOverlap, kRate);
    for (int32_t i = 0; i < kLength; ++i) {
        engine->detectorRow(0)[i] = 3000.0f * (1.0f + std::sin(0.003f * i));
        engine->heldRow(0)[i] = engine->detectorRow(0)[i];
    }
    engine->refresh(0);
    state.SetLabel("k" + std::to_string(engine->memberLabel()));
    for (auto _ : state) {
        engine->runKernel(0);
        benchmark::DoNotOptimize(band.data());
        benchmark::ClobberMemory();
    }
    // Seconds per sample (printed with its prefix, "n" for ns).
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kLength,
                                                      benchmark::Counter::kIsRate |
                                                          benchmark::Counter::kInvert);
}
BENCHMARK(bandEngineKernel)->ArgsProduct({{0, 1, 2}, {0, 1}, {0, 1}, {0, 1}, {0, 1, 2}});

// Two bands of the same member, one after the other (range(0) 0) or side by
// side (1); range(1): 1 full feedback with burst protection and 1 ms
// look-ahead, 0 full feedback alone. Time per sample of one band.
void bandEnginePair(benchmark::State& state)
{
    AgcEngineSubSettings sub[2];
    CompressorTypeSettings settings[2];
    AlignedPtr<BandEngine> engines[2];
    std::vector<float> band(4 * kRow, 1.0f);
    for (int32_t k = 0; k < 2; ++k) {
        settings[k].engine = &sub[k];
        sub[k].feedback = 1.0f;
        sub[k].ratio = 4.0f;
        sub[k].threshold = 2000.0f;
        settings[k].fastAttackOn = static_cast<uint8_t>(state.range(1));
        settings[k].lookaheadMs = state.range(1) ? 1.0f : 0.0f;
        engines[k] = makeBandEngine(&settings[k]);
        BandEngine& e = *engines[k];
        e.setBandSignal(band.data() + 2 * k * kRow);
        e.setBlock(kLength, kOverlap, kRate);
        for (int32_t i = 0; i < kLength; ++i) {
            e.detectorRow(0)[i] = 3000.0f * (1.0f + std::sin(0.003f * i + k)) + 800.0f * std::sin(0.09f * i);
            e.heldRow(0)[i] = e.detectorRow(0)[i];
        }
        e.refresh(0);
    }
    state.SetLabel("k" + std::to_string(engines[0]->memberLabel()));
    for (auto _ : state) {
        std::fill(band.begin(), band.end(), 1.0f);
        if (state.range(0)) {
            engines[0]->runKernelWith(*engines[1], 0);
        } else {
            engines[0]->runKernel(0);
            engines[1]->runKernel(0);
        }
        benchmark::DoNotOptimize(band.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2 * kLength,
                                                      benchmark::Counter::kIsRate |
                                                          benchmark::Counter::kInvert);
}
BENCHMARK(bandEnginePair)->ArgsProduct({{0, 1}, {0, 1}});

// The detectors' centred RMS over range(0) rows of a 4096-sample block at
// 48 kHz: 1 the single row, 2 a pair, 4 four rows side by side where the
// processor has AVX. Time per row and sample.
void centredRmsRows(benchmark::State& state)
{
    const auto rows = static_cast<int32_t>(state.range(0));
    std::vector<std::vector<float>> x(static_cast<size_t>(rows), std::vector<float>(kLength));
    std::vector<std::vector<float>> level(static_cast<size_t>(rows), std::vector<float>(kLength));
    const float* in[4] = {};
    float* out[4] = {};
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t i = 0; i < kLength; ++i)
            x[r][i] = 0.3f * std::sin(0.01f * static_cast<float>(i * (r + 1)));
        in[r] = x[r].data();
        out[r] = level[r].data();
    }
    for (auto _ : state) {
        BandEngine::measureLevels(in, out, rows, kLength, true, kRate);
        benchmark::DoNotOptimize(level[0].data());
        benchmark::ClobberMemory();
    }
    state.counters["per_sample"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * rows * kLength,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(centredRmsRows)->Arg(1)->Arg(2)->Arg(4);

// Times the container on a moving two-tone stereo block per hop, with the
// channel-1 worker when range(0) is 1; the pool (if any) is reset before
// each block as a lane resets its own.
void timeContainerBlocks(benchmark::State& state, MultibandDynamics& m, FftWorkMemory* work,
                         const BlockInfo& info, ScratchPool* pool)
{
    std::vector<float> block(2 * kRow);
    std::unique_ptr<RecordingWorker> worker;
    if (state.range(0)) worker = std::make_unique<RecordingWorker>(&m, false);
    int64_t t = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < kLength; ++i)
                block[c * kRow + i] = 8000.0f * std::sin(0.05f * (t + i)) +
                                      3000.0f * std::sin(0.7f * (t + i) + c);
        t += kLength - kOverlap;
        state.ResumeTiming();
        if (pool) pool->reset();
        BlockContext c = blockOf(block.data(), 2, info, work);
        c.worker = worker ? &worker->slot : nullptr;
        m.process(c);
    }
}

// Nine band engines, stereo; range(0): 1 with the channel-1 worker;
// range(1): 1 with full feedback, burst protection and 2 ms look-ahead, 2
// with full feedback alone, 3 the block-peak bands with the container's
// own engine settings (as the every-module chain runs them).
void multibandContainer(benchmark::State& state)
{
    static bool specs = false;
    if (!specs) {
        initFftSpecs();
        specs = true;
    }
    auto settings = std::make_unique<MultibandSettings>();
    settings->init(1, 1, MultibandSettings::kCompressorBands, 0, 0, 0, 0, 0);
    settings->engineKind = 1;
    settings->bandCount = 9;
    for (int32_t b = 0; b < kMultibandMaxBands; ++b) {
        if (state.range(1) == 3) {
            settings->bandCompressor[b]->variant = 1;
            continue;
        }
        settings->bandCompressor[b]->variant = 0;
        settings->bandEngine[b]->feedback = state.range(1) ? 1.0f : 0.0f;
        settings->bandCompressor[b]->fastAttackOn = state.range(1) == 1 ? 1 : 0;
        settings->bandCompressor[b]->lookaheadMs = state.range(1) == 1 ? 2.0f : 0.0f;
        settings->bandEngine[b]->ratio = 3.0f;
        settings->bandEngine[b]->threshold = 1500.0f;
    }
    AlignedPtr<MultibandDynamics> m = makeMultibandDynamics(settings.get(), 30, false, false);
    FftWorkMemory work[2];
    work[0].allocate(false);
    work[1].allocate(false);
    BlockInfo info;
    info.frameLength = kLength;
    info.overlap = kOverlap;
    info.fftOrder = 12;
    info.sampleRate = kRate;
    timeContainerBlocks(state, *m, work, info, nullptr);
    if (const BandEngine* e = m->bandEngine(0)) state.SetLabel("k" + std::to_string(e->memberLabel()));
    work[0].release();
    work[1].release();
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * (kLength - kOverlap) / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(multibandContainer)->ArgsProduct({{0, 1}, {0, 1, 2, 3}})->UseRealTime();

// Four AGC engines, stereo, in the same geometry; range(0): 1 with the
// channel-1 worker; range(1): the container type (2 band loops, 3 whole-band).
void agcContainer(benchmark::State& state)
{
    initFftSpecs();
    const int32_t kind = static_cast<int32_t>(state.range(1));
    auto settings = std::make_unique<MultibandSettings>();
    settings->init(0, kind, MultibandSettings::kAgcBands, 0, 0, 0, 0, 0);
    settings->engineKind = kind;
    settings->bandCount = 4;
    for (int32_t b = 0; b < kMultibandMaxBands; ++b) {
        settings->bandEngine[b]->ratio = 3.0f;
        settings->bandEngine[b]->threshold = 1500.0f;
    }
    AlignedPtr<MultibandDynamics> m = makeMultibandDynamics(settings.get(), 110, false, false);
    AnalysisTables* tables = AnalysisTables::create(4096);
    ScratchPool* pool = ScratchPool::create();
    FftWorkMemory work[2];
    work[0].allocate(false);
    work[1].allocate(false);
    BlockInfo info;
    info.frameLength = kLength;
    info.overlap = kOverlap;
    info.tailOverlap = kOverlap;
    info.fftOrder = 12;
    info.sampleRate = kRate;
    info.hop = kLength - kOverlap;
    info.tables = tables;
    info.scratchPool = pool;
    AnalysisTables::rebuild(tables, info, 0);
    timeContainerBlocks(state, *m, work, info, pool);
    m.reset();
    work[0].release();
    work[1].release();
    ScratchPool::destroy(pool);
    AnalysisTables::destroy(tables);
    state.counters["x_realtime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * (kLength - kOverlap) / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(agcContainer)->ArgsProduct({{0, 1}, {2, 3}})->UseRealTime();

}  // namespace

}  // namespace velorin
