// The repair stages on stereo blocks of 4,096 samples overlapping by 2,048
// at 44.1 kHz (music clipped at -6 dBFS, or an 8-bit version of it).
// "x_realtime" is the speed against real time: each block brings 2,048 new
// samples per channel.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "OutputHash.h"
#include "core/AlignedAlloc.h"
#include "core/CpuFeatures.h"
#include "modules/restoration/Declipper.h"
#include "modules/restoration/Delossifier.h"
#include "modules/restoration/Dequantizer.h"
#include "modules/spectral/Dehummer.h"
#include "modules/spectral/SpectrumHistoryRing.h"
#include "tests/modules/RepairTestSupport.h"

namespace velorin {

namespace {

constexpr int kOrder = 12;
constexpr int kLength = 4096;
constexpr int kHop = 2048;
constexpr int kStride = 4224;
constexpr double kRate = 44100.0;
constexpr int kBlocks = 16;

// One lane's framing (at 44.1 kHz) and a set of stereo blocks carrying the
// frame window.
struct Lane : LaneFraming {
    Lane() : LaneFraming(kOrder) { detectCpu(); }

    // kBlocks blocks of a music-like signal (three tones and noise, peaks
    // near 18,500), clipped at `clip` and rounded to `step`.
    void fill(float clip, float step)
    {
        source.assign(static_cast<size_t>(kBlocks) * 2 * kStride, 0.0f);
        unsigned seed = 7;
        for (int b = 0; b < kBlocks; ++b) {
            for (int c = 0; c < 2; ++c) {
                for (int i = 0; i < kLength; ++i) {
                    const double t = static_cast<double>(b * kHop + i) / kRate;
                    seed = seed * 1664525u + 1013904223u;
                    double v = 8000.0 * std::sin(6.2831853 * (110.0 + 30.0 * c) * t) +
                               5000.0 * std::sin(6.2831853 * 233.1 * t) +
                               4000.0 * std::sin(6.2831853 * 1234.5 * t) +
                               1500.0 * (static_cast<double>(seed >> 8) / 8388608.0 - 1.0);
                    v = std::clamp(v, static_cast<double>(-clip), static_cast<double>(clip));
                    if (step > 0.0f) v = step * std::round(v / step);
                    source[(b * 2 + c) * kStride + i] = static_cast<float>(v) * tables->synthesisWindow[i];
                }
            }
        }
        block.assign(2 * kStride + 64, 0.0f);
    }

    // The next block into `block`.
    float* next(int64_t k)
    {
        const float* from = source.data() + (k % kBlocks) * 2 * kStride;
        std::copy(from, from + 2 * kStride, block.begin());
        return block.data();
    }

    std::vector<float> source;
    std::vector<float> block;
};

// One block a step; process(block, step) works on it in place.
template <class Process>
void timeBlocks(benchmark::State& state, Lane& lane, Process process)
{
    int64_t k = 0;
    for (auto _ : state) {
        process(lane.next(k), k);
        ++k;
        benchmark::DoNotOptimize(lane.block[100]);
    }
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * kHop / kRate,
                                                      benchmark::Counter::kIsRate);
}

// A restoration stage with channel 1 on a worker (range 1) or inline
// (range 0); run(slot, block) calls the stage.
template <class Engine, class Stage, class Run>
void timeStage(benchmark::State& state, Lane& lane, Engine& engine, Stage&, Run run)
{
    const bool threaded = state.range(0) != 0;
    SlotWorker worker([&engine](int c) { engine.channelJob(c); });
    ChainJobSlot* slot = threaded ? &worker.slot : nullptr;
    timeBlocks(state, lane, [&](float* block, int64_t) { run(slot, block); });
}

// Declipper at its defaults.
void BM_Declipper(benchmark::State& state)
{
    Lane lane;
    lane.fill(16384.0f, 0.0f);
    DeclipperSettings settings;
    settings.enabled = 1;
    AlignedPtr<Declipper> engine = Declipper::create(&settings, 10);
    AlignedPtr<DeclipperStage> stage = DeclipperStage::create(engine.get());
    timeStage(state, lane, *engine, *stage,
              [&](ChainJobSlot* slot, float* block) { stage->process(lane.context(block, 2, slot)); });
}

// Not a timing: the declipper over the 16 blocks clipped at -6 dBFS and at
// -12 dBFS, at its defaults and without the tilt detection, inline and
// with channel 1 on the worker, hashed. A change that claims to keep the
// results bit for bit must keep "hash".
void BM_DeclipperOutputHash(benchmark::State& state)
{
    uint32_t h = kHashStart;
    for (auto _ : state) {
        h = kHashStart;
        for (float clip : {16384.0f, 8192.0f}) {
            Lane lane;
            lane.fill(clip, 0.0f);
            for (int mix = 0; mix < 3; ++mix) {
                DeclipperSettings settings;
                settings.enabled = 1;
                settings.tiltDetection = mix == 1 ? 0 : 1;
                AlignedPtr<Declipper> engine = Declipper::create(&settings, 10);
                AlignedPtr<DeclipperStage> stage = DeclipperStage::create(engine.get());
                SlotWorker worker([&engine](int c) { engine->channelJob(c); });
                for (int64_t k = 0; k < kBlocks; ++k) {
                    float* block = lane.next(k);
                    stage->process(lane.context(block, 2, mix == 2 ? &worker.slot : nullptr));
                    h = hashFloats(h, block, kLength);
                    h = hashFloats(h, block + kStride, kLength);
                }
            }
        }
    }
    state.counters["hash"] = static_cast<double>(h);
}

// Dequantizer with "All" block sizes on 8-bit input.
void BM_DequantizerAll(benchmark::State& state)
{
    Lane lane;
    lane.fill(32767.0f, 256.0f);
    DequantizerSettings settings;
    settings.enabled = 1;
    settings.inputBits = 8.0f;
    AlignedPtr<Dequantizer> engine = Dequantizer::create(&settings, 50);
    AlignedPtr<DequantizerStage> stage = makeAligned<DequantizerStage>(engine.get());
    std::vector<float> subBlocks(2 * kStride);
    timeStage(state, lane, *engine, *stage, [&](ChainJobSlot* slot, float* block) {
        BlockContext c = lane.context(block, 2, slot);
        c.scratch = subBlocks.data();
        stage->process(c);
    });
}

// Not a timing: the dequantizer over the 16 blocks of 8-bit input (and of
// a 6-bit version) under four settings mixes (block sizes all, big and
// intermediate, big only; a high quality with a slow step reduction),
// channel 1 on the worker, hashed. A change that claims to keep the results
// bit for bit must keep "hash".
void BM_DequantizerOutputHash(benchmark::State& state)
{
    uint32_t h = kHashStart;
    for (auto _ : state) {
        h = kHashStart;
        for (float step : {256.0f, 1024.0f}) {
            Lane lane;
            lane.fill(32767.0f, step);
            for (int mix = 0; mix < 4; ++mix) {
                DequantizerSettings settings;
                settings.enabled = 1;
                settings.inputBits = step > 256.0f ? 6.0f : 8.0f;
                settings.blockSizes = mix == 0 ? 2 : mix == 1 ? 1 : mix == 2 ? 0 : 2;
                if (mix == 3) {
                    settings.quality = 0.95f;
                    settings.stepReduction = 0.9f;
                    settings.reductionStart = 3.0f;
                }
                AlignedPtr<Dequantizer> engine = Dequantizer::create(&settings, 50);
                AlignedPtr<DequantizerStage> stage = makeAligned<DequantizerStage>(engine.get());
                std::vector<float> subBlocks(2 * kStride);
                SlotWorker worker([&engine](int c) { engine->channelJob(c); });
                for (int64_t k = 0; k < kBlocks; ++k) {
                    float* block = lane.next(k);
                    BlockContext c = lane.context(block, 2, &worker.slot);
                    c.scratch = subBlocks.data();
                    stage->process(c);
                    h = hashFloats(h, block, kLength);
                    h = hashFloats(h, block + kStride, kLength);
                }
            }
        }
    }
    state.counters["hash"] = static_cast<double>(h);
}

void BM_Delossifier(benchmark::State& state)
{
    Lane lane;
    lane.fill(32767.0f, 0.0f);
    DelossifierSettings settings;
    settings.enabled = 1;
    AlignedPtr<Delossifier> delossifier = makeAligned<Delossifier>(&settings);
    uint8_t toggle = 0;
    timeBlocks(state, lane, [&](float* block, int64_t) {
        BlockContext c = lane.context(block);
        c.traversal = &toggle;
        delossifier->process(c);
    });
}

// Not a timing: the delossifier over 40 blocks of bursts (sharp onsets
// after quiet noise) at block orders 10 and 12 (half overlap) and 11 (an
// overlap of three quarters) under four settings mixes
// (strength, difference, the left-only test), hashed. A change that claims
// to keep the results bit for bit must keep "hash".
void BM_DelossifierOutputHash(benchmark::State& state)
{
    uint32_t h = kHashStart;
    for (auto _ : state) {
        h = kHashStart;
        for (auto [order, overlap] : {std::pair{10, -1}, std::pair{12, -1}, std::pair{11, 1536}}) {
            for (int mix = 0; mix < 4; ++mix) {
                LaneFraming lane(order, overlap);
                DelossifierSettings settings;
                settings.enabled = 1;
                settings.effectStrength = mix == 1 ? 6.0f : mix == 2 ? 0.5f : 2.0f;
                settings.difference = mix == 2;
                settings.testLeftOnly = mix == 3;
                AlignedPtr<Delossifier> delossifier = makeAligned<Delossifier>(&settings);
                const int n = lane.length();
                std::vector<float> block(2 * kStride + 64, 0.0f);
                unsigned seed = 11;
                uint8_t toggle = 0;
                for (int b = 0; b < 40; ++b) {
                    for (int c = 0; c < 2; ++c) {
                        for (int i = 0; i < n; ++i) {
                            const int t = b * lane.hop() + i;
                            seed = seed * 1664525u + 1013904223u;
                            const float noise = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
                            const float burst = (t / 700 + c) % 5 == 0 ? 12000.0f : 300.0f;
                            block[c * kStride + i] = burst * noise * lane.tables->synthesisWindow[i];
                        }
                    }
                    BlockContext context = lane.context(block.data());
                    context.traversal = &toggle;
                    delossifier->setDifference(settings.difference != 0);
                    delossifier->process(context);
                    h = hashFloats(h, block.data(), static_cast<size_t>(n));
                    h = hashFloats(h, block.data() + kStride, static_cast<size_t>(n));
                }
            }
        }
    }
    state.counters["hash"] = static_cast<double>(h);
}

// Dehummer filtering with learned data (range 0), and continuous learning
// with its default 0.3 s of history (range 1).
void BM_Dehummer(benchmark::State& state)
{
    Lane lane;
    lane.fill(32767.0f, 0.0f);
    auto settings = std::make_unique<DehummerSettings>();
    AlignedPtr<Dehummer> dehummer = makeAligned<Dehummer>(settings.get(), false, uint8_t{0});
    dehummer->prepare(chainBlockSpec());
    std::vector<float> spectrum(kStride);
    const bool learning = state.range(0) != 0;
    if (learning) {
        settings->continuousLearning = 1;
    } else {
        DehummerInstanceRecord& r = settings->instance[0];
        r.length = kLength;
        r.overlap = kLength - kHop;
        r.channels = 2;
        r.rate = 44100;
        for (int c = 0; c < 2; ++c)
            for (int bin = 0; bin <= kLength / 2; ++bin)
                r.minimum[c][bin] = r.mean[c][bin] = r.sigma[c][bin] = 50.0f;
        settings->dataReady = 1;
        settings->externalData[0] = 1;
    }
    timeBlocks(state, lane, [&](float* block, int64_t k) {
        uint8_t order = static_cast<uint8_t>(k & 1);
        BlockContext c = lane.context(block);
        c.scratch = spectrum.data();
        c.traversal = &order;
        dehummer->process(c);
    });
}

// Not a timing: the dehummer over the 16 blocks filtering with learned
// data (flat, and rising with the bin), and with continuous learning, at
// 4,096 and 1,024 points; the output blocks and the display ring's newest
// frames of its four planes with their maxima, hashed. A change that claims
// to keep the results bit for bit must keep "hash".
void BM_DehummerOutputHash(benchmark::State& state)
{
    uint32_t h = kHashStart;
    for (auto _ : state) {
        h = kHashStart;
        for (int order : {12, 10}) {
            for (int mix = 0; mix < 3; ++mix) {
                LaneFraming lane(order);
                const int n = lane.length();
                auto settings = std::make_unique<DehummerSettings>();
                AlignedPtr<Dehummer> dehummer = makeAligned<Dehummer>(settings.get(), false, uint8_t{0});
                dehummer->prepare(chainBlockSpec());
                if (mix == 2) {
                    settings->continuousLearning = 1;
                } else {
                    DehummerInstanceRecord& r = settings->instance[0];
                    r.length = n;
                    r.overlap = n - lane.hop();
                    r.channels = 2;
                    r.rate = 44100;
                    for (int c = 0; c < 2; ++c)
                        for (int bin = 0; bin <= n / 2; ++bin)
                            r.minimum[c][bin] = r.mean[c][bin] = r.sigma[c][bin] =
                                mix == 0 ? 50.0f : 5.0f + 0.5f * static_cast<float>(bin + 40 * c);
                    settings->dataReady = 1;
                    settings->externalData[0] = 1;
                }
                std::vector<float> spectrum(kStride);
                std::vector<float> block(2 * kStride + 64, 0.0f);
                unsigned seed = 3;
                for (int b = 0; b < kBlocks; ++b) {
                    for (int c = 0; c < 2; ++c) {
                        for (int i = 0; i < n; ++i) {
                            const double t = static_cast<double>(b * lane.hop() + i) / kRate;
                            seed = seed * 1664525u + 1013904223u;
                            const double v = 3000.0 * std::sin(6.2831853 * (50.0 + 10.0 * c) * t) +
                                             900.0 * std::sin(6.2831853 * 150.0 * t) +
                                             400.0 * (static_cast<double>(seed >> 8) / 8388608.0 - 1.0);
                            block[c * kStride + i] = static_cast<float>(v) * lane.tables->synthesisWindow[i];
                        }
                    }
                    uint8_t traversal = static_cast<uint8_t>(b & 1);
                    BlockContext c = lane.context(block.data());
                    c.scratch = spectrum.data();
                    c.traversal = &traversal;
                    dehummer->process(c);
                    h = hashFloats(h, block.data(), static_cast<size_t>(n));
                    h = hashFloats(h, block.data() + kStride, static_cast<size_t>(n));
                    if (const SpectrumHistoryRing* ring = dehummer->historyRing()) {
                        const int j = ring->newest() & SpectrumHistoryRing::kIndexMask;
                        for (int plane = 0; plane < SpectrumHistoryRing::kPlanes; ++plane)
                            h = hashFloats(h, ring->frames[plane][j], kMagnitudeFrameFloats);
                        h = hashFloats(h, &ring->maxima[0][j], 1);
                        h = hashFloats(h, &ring->maxima[1][j], 1);
                    }
                }
            }
        }
    }
    state.counters["hash"] = static_cast<double>(h);
}

}  // namespace

BENCHMARK(BM_Declipper)->Arg(0)->Arg(1)->ArgName("worker")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeclipperOutputHash)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DequantizerAll)->Arg(0)->Arg(1)->ArgName("worker")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DequantizerOutputHash)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Delossifier)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DelossifierOutputHash)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DehummerOutputHash)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Dehummer)->Arg(0)->Arg(1)->ArgName("learning")->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace velorin
