// Not timings: output hashes of the AGC engine's block entry and of the
// multiband containers over a few thousand blocks. A change that claims to
// keep the results bit for bit must keep "hash"; the containers' threaded
// run (channel 1 on a worker) must give the inline hash.
#include <benchmark/benchmark.h>

#include <semaphore.h>

#include <cmath>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "AgcEngineBenchRig.h"
#include "OutputHash.h"
#include "core/ChainJobSlot.h"
#include "dynamics/MultibandDynamics.h"
#include "tests/dynamics/AgcEngineState.h"
#include "tests/dynamics/ContainerWorker.h"

namespace velorin {

using namespace benchrig;

namespace {

constexpr int32_t kRow = AgcEngine::kRow;

// Two partials whose level moves from block to block, loud and quiet
// stretches in turns; channel 1 is phase-shifted.
void fillBlock(std::vector<float>& block, int32_t k, int32_t length, int32_t hop)
{
    const float level = (k / 40) % 2 ? 600.0f : 6000.0f + 1500.0f * static_cast<float>(k % 7);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < length; ++i) {
            const double t = static_cast<double>(k) * hop + i;
            block[c * kRow + i] = level *
                                  static_cast<float>(std::sin(0.029 * t) + 0.6 * std::sin(0.41 * t + c) +
                                                     0.2 * std::sin(1.9 * t));
        }
}

// One settings mix of a container: the container with its analysis tables,
// scratch pool, FFT work memory and block geometry; the container goes
// first when the mix ends (a worker serving it must be gone by then).
struct ContainerRig {
    explicit ContainerRig(AlignedPtr<MultibandDynamics> made) : container(std::move(made))
    {
        work[0].allocate(false);
        work[1].allocate(false);
        info = blockInfo(tables, pool);
    }
    ~ContainerRig()
    {
        container.reset();
        work[0].release();
        work[1].release();
        ScratchPool::destroy(pool);
        AnalysisTables::destroy(tables);
    }
    ContainerRig(const ContainerRig&) = delete;
    ContainerRig& operator=(const ContainerRig&) = delete;

    // `blocks` blocks of fillBlock's signal through the container (channel 1
    // on `worker` when one is given), each output block added to `h`.
    uint32_t hashBlocks(uint32_t h, int32_t blocks, ChainJobSlot* worker = nullptr)
    {
        std::vector<float> block(2 * kRow);
        for (int32_t k = 0; k < blocks; ++k) {
            fillBlock(block, k, info.frameLength, info.hop);
            pool->reset();
            BlockContext c = blockOf(block.data(), 2, info, work);
            c.worker = worker;
            container->process(c);
            h = hashFloats(h, block.data(), 2 * kRow);
        }
        return h;
    }

    AlignedPtr<MultibandDynamics> container;
    AnalysisTables* tables = AnalysisTables::create(4096);
    ScratchPool* pool = ScratchPool::create();
    FftWorkMemory work[2];
    BlockInfo info;
};

// The engine's block entry under twelve settings mixes (detection types,
// mid/side, limiter types, second gain path, speed variants, linking and
// separation, look-ahead, a mono run), 200 blocks each.
void BM_AgcEngineOutputHash(benchmark::State& state)
{
    uint32_t h = kHashStart;
    for (auto _ : state) {
        h = kHashStart;
        for (int32_t mix = 0; mix < 12; ++mix) {
            BenchEngine rig;
            AgcEngineSubSettings* sub = rig.sub;
            AgcEngineSettings* s = rig.settings;
            static constexpr int32_t kTypes[5] = {0, 1, 5, 9, 7};
            static constexpr int32_t kLimits[4] = {0, 1, 3, 2};
            sub->detectionType = kTypes[mix % 5];
            sub->threshold = 3000.0f;
            sub->ratio = mix % 3 == 0 ? 4.0f : 1000.0f;
            sub->limitLevel = mix % 2 == 0 ? 6000.0f : 2050000.0f;
            sub->channelSeparation = mix % 6 == 3 ? 0.5f : 1.0f;
            s->midSide = mix % 3 == 1;
            s->limitType = kLimits[mix % 4];
            s->secondGainPath = s->extraBandsOn = mix % 5 == 2;
            s->weightedLevelOn = mix % 2 == 1;
            // The adaptive loop's quiet release from the sudden drop protection:
            // a ramp from 0.5 down to 0.25 and a x2.5 speed-up.
            s->suddenDropOn = mix % 2 == 1;
            s->suddenDropThreshold = 0.5f;
            s->suddenDropThresholdEnd = 0.25f;
            s->adaptiveDropSpeedup = 2.5f;
            s->symmetricAgc = mix == 4 || mix == 9;
            s->lookaheadMs = mix % 3 == 2 ? 2.0f : 0.0f;
            s->channelLinking = mix % 4 == 1 ? 6.0f : 32.0f;
            if (mix % 6 == 0) {
                s->maxDynamicAdjust = 2.0f;
                s->maxSpeedup = 1.0f;
                s->maxSlowdown = 1.0f;
            }
            AgcEngine& engine = rig.make();
            AgcEngineState::lowCutHz(engine) = mix == 5 ? 80.0f : 0.0f;
            const int32_t channels = mix == 11 ? 1 : 2;
            std::vector<float> block(2 * kRow);
            uint8_t order = 0;
            for (int32_t k = 0; k < 200; ++k) {
                fillBlock(block, k, rig.info.frameLength, rig.info.hop);
                rig.pool->reset();
                engine.process(blockOf(block.data(), channels, rig.info, rig.work, &order));
                h = hashFloats(h, block.data(), 2 * kRow);
                h = hashFloats(h, AgcEngineState::reportedGain(engine), 2);
                h = hashFloats(h, AgcEngineState::minAppliedGain(engine), 2);
            }
            for (int32_t c = 0; c < 2; ++c)
                for (uint64_t v : AgcEngineState::histogramCount(engine)[c])
                    h = (h ^ static_cast<uint32_t>(v)) * 16777619u;
        }
    }
    state.counters["hash"] = static_cast<double>(h);
}

// Containers: band engines (feedback 0; full feedback with burst protection
// and look-ahead) and AGC engines of types 2, 3 and 7 and the second group,
// 300 blocks each; range(0) 1 runs channel 1 on a worker.
void BM_MultibandOutputHash(benchmark::State& state)
{
    prepareProcess();
    uint32_t h = kHashStart;
    for (auto _ : state) {
        h = kHashStart;
        for (int32_t mix = 0; mix < 6; ++mix) {
            const bool bandEngines = mix < 2;
            static constexpr int32_t kKinds[6] = {1, 1, 2, 3, 7, 2};
            auto settings = std::make_unique<MultibandSettings>();
            settings->init(0, kKinds[mix],
                           bandEngines ? MultibandSettings::kCompressorBands : MultibandSettings::kAgcBands,
                           0, 0, 0, 0, 0);
            settings->engineKind = kKinds[mix];
            settings->bandCount = bandEngines ? 5 : 4;
            for (int32_t b = 0; b < kMultibandMaxBands; ++b) {
                AgcEngineSubSettings& sub = *settings->bandEngine[b];
                sub.threshold = 2500.0f;
                sub.ratio = 4.0f;
                sub.limitLevel = b == 1 ? 5000.0f : sub.limitLevel;
                if (bandEngines && mix == 1) {
                    sub.feedback = 1.0f;
                    settings->bandCompressor[b]->fastAttackOn = 1;
                    settings->bandCompressor[b]->lookaheadMs = 2.0f;
                }
                if (!bandEngines && b == 2 && mix == 2) sub.kind = 3;
            }
            ContainerRig rig(makeMultibandDynamics(settings.get(), 110, mix == 5, false));
            std::unique_ptr<RecordingWorker> worker;
            if (state.range(0)) worker = std::make_unique<RecordingWorker>(rig.container.get(), false);
            h = rig.hashBlocks(h, 300, worker ? &worker->slot : nullptr);
        }
    }
    state.counters["hash"] = static_cast<double>(h);
}

// The nine-band container of band engines (feedback 0; full feedback with
// burst protection and look-ahead; full feedback alone) with Natural
// Dynamics' expansion plain, with detection and punch, with coupling, and
// with detection and band strengths of their own, 200 blocks each.
void BM_NineBandOutputHash(benchmark::State& state)
{
    prepareProcess();
    uint32_t h = kHashStart;
    for (auto _ : state) {
        h = kHashStart;
        for (int32_t mix = 0; mix < 8; ++mix) {
            const int32_t variant = mix % 3;
            auto settings = std::make_unique<MultibandSettings>();
            settings->init(1, 1, MultibandSettings::kCompressorBands, 0, 0, 0, 0, 0);
            settings->engineKind = 1;
            settings->bandCount = 9;
            settings->expansionCoupling = mix == 5 ? 0.5f : 0.0f;
            for (int32_t b = 0; b < kMultibandMaxBands; ++b) {
                settings->bandCompressor[b]->variant = 0;
                settings->bandEngine[b]->feedback = variant ? 1.0f : 0.0f;
                settings->bandCompressor[b]->fastAttackOn = variant == 1 ? 1 : 0;
                settings->bandCompressor[b]->lookaheadMs = variant == 1 ? 2.0f : 0.0f;
                settings->bandEngine[b]->ratio = 3.0f;
                settings->bandEngine[b]->threshold = 1500.0f;
                if (mix == 4) {
                    settings->dynamicsDetection[b] = 0.1f;
                    settings->punchOn[b] = 1;
                }
                if (mix >= 6) {
                    settings->dynamicsDetection[b] = mix == 6 ? -0.2f : 0.05f * static_cast<float>(b % 5);
                    settings->bandExpansionStrength[b] = 0.5f + 0.25f * static_cast<float>(b % 4);
                    settings->punchOn[b] = mix == 7 && b % 3 == 1;
                }
            }
            ContainerRig rig(makeMultibandDynamics(settings.get(), 30, false, false));
            h = rig.hashBlocks(h, 200);
        }
    }
    state.counters["hash"] = static_cast<double>(h);
}

// The nine-band container with block-peak bands: the container's own
// engine settings (as the every-module chain runs them), then with full
// feedback, burst protection and look-ahead, without slew smoothing, and with
// bands of their own thresholds and ratios, 200 blocks each, with and
// without the channel-1 worker.
void BM_NineBandBlockPeakOutputHash(benchmark::State& state)
{
    prepareProcess();
    uint32_t h = kHashStart;
    for (auto _ : state) {
        h = kHashStart;
        for (int32_t mix = 0; mix < 4; ++mix) {
            auto settings = std::make_unique<MultibandSettings>();
            settings->init(1, 1, MultibandSettings::kCompressorBands, 0, 0, 0, 0, 0);
            settings->engineKind = 1;
            settings->bandCount = 9;
            for (int32_t b = 0; b < kMultibandMaxBands; ++b) {
                settings->bandCompressor[b]->variant = 1;
                if (mix == 1) {
                    settings->bandEngine[b]->feedback = 1.0f;
                    settings->bandCompressor[b]->fastAttackOn = 1;
                    settings->bandCompressor[b]->lookaheadMs = 2.0f;
                } else if (mix == 2) {
                    settings->bandEngine[b]->feedback = 0.5f;
                    settings->bandCompressor[b]->slewSmoothing = 0;
                } else if (mix == 3) {
                    settings->bandEngine[b]->ratio = 2.0f + 0.5f * static_cast<float>(b % 4);
                    settings->bandEngine[b]->threshold = 1000.0f + 300.0f * static_cast<float>(b % 3);
                }
            }
            ContainerRig rig(makeMultibandDynamics(settings.get(), 30, false, false));
            std::unique_ptr<RecordingWorker> worker;
            if (state.range(0)) worker = std::make_unique<RecordingWorker>(rig.container.get(), false);
            h = rig.hashBlocks(h, 200, worker ? &worker->slot : nullptr);
        }
    }
    state.counters["hash"] = static_cast<double>(h);
}

}  // namespace

// The containers' band clip below the signal's level: band engines and AGC
// engines (inline, so the AGC bands are summed on this thread), each band
// clipped hard or soft at its own level, 120 blocks each.
void BM_MultibandBandClipOutputHash(benchmark::State& state)
{
    prepareProcess();
    uint32_t h = kHashStart;
    for (auto _ : state) {
        h = kHashStart;
        for (int32_t mix = 0; mix < 4; ++mix) {
            const bool bandEngines = mix < 2;
            auto settings = std::make_unique<MultibandSettings>();
            settings->init(0, bandEngines ? 1 : 2,
                           bandEngines ? MultibandSettings::kCompressorBands : MultibandSettings::kAgcBands,
                           0, 0, 0, 0, 0);
            settings->engineKind = bandEngines ? 1 : 2;
            settings->bandCount = bandEngines ? 5 : 4;
            for (int32_t b = 0; b < kMultibandMaxBands; ++b) {
                AgcEngineSubSettings& sub = *settings->bandEngine[b];
                sub.threshold = 2500.0f;
                sub.ratio = 4.0f;
                settings->bandClipLevel[b] = (mix % 2 ? 1500.0f : 4000.0f) + 700.0f * static_cast<float>(b);
                settings->bandSoftClip[b] = (b + mix) % 2;
            }
            ContainerRig rig(makeMultibandDynamics(settings.get(), 110, false, false));
            h = rig.hashBlocks(h, 120);
        }
    }
    state.counters["hash"] = static_cast<double>(h);
}

BENCHMARK(BM_AgcEngineOutputHash)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NineBandOutputHash)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NineBandBlockPeakOutputHash)
    ->ArgName("worker")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultibandOutputHash)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("worker")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MultibandBandClipOutputHash)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace velorin
