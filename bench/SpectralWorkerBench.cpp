// The spectral worker's three features on stereo blocks of 4,096 samples
// overlapping by 2,048 at 44.1 kHz (tones and noise), channel 1 inline
// (range 0) or on a channel thread (range 1), and one calibration after a
// geometry change. "x_realtime" is the speed against real time: each block
// brings 2,048 new samples per channel.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <new>
#include <vector>

#include "OutputHash.h"
#include "core/CpuFeatures.h"
#include "modules/spectral/SpectralWorker.h"
#include "modules/spectral/SpectrumHistoryRing.h"
#include "tests/modules/RepairTestSupport.h"
#include "tests/modules/spectral/SpectralWorkerState.h"

namespace velorin {

namespace {

constexpr int kLength = 4096;
constexpr int kHop = 2048;
constexpr int kStride = SpectralWorker::kStride;
constexpr double kRate = 44100.0;
constexpr int kBlocks = 8;

// The bench's noise: white, or made of 371 sines below 16 kHz (a band edge
// where the hole filler finds a knee).
enum class Noise { White, Lowpassed };

struct WorkerBench : LaneFraming {
    explicit WorkerBench(SpectralFeature f, Noise noise = Noise::White) : LaneFraming(12)
    {
        detectCpu();
        settings.variantA = f == SpectralFeature::HoleFiller;
        settings.variantB = f == SpectralFeature::BassExciter;
        settings.setDefaults();
        settings.on = 1;
        if (f != SpectralFeature::BassExciter) {
            ring.reset(new (std::aligned_alloc(64, (sizeof(SpectrumHistoryRing) + 63) / 64 * 64))
                           SpectrumHistoryRing());
            ring->reset();
        }
        worker.reset(new SpectralWorker(&settings, 70, ring.get()));
        source.assign(static_cast<size_t>(kBlocks) * 2 * kStride, 0.0f);
        unsigned seed = 5;
        for (int b = 0; b < kBlocks; ++b) {
            for (int c = 0; c < 2; ++c) {
                for (int i = 0; i < kLength; ++i) {
                    const double t = static_cast<double>(b * kHop + i) / kRate;
                    seed = seed * 1664525u + 1013904223u;
                    const double v = 6000.0 * std::sin(6.2831853 * (60.0 + 20.0 * c) * t) +
                                     3000.0 * std::sin(6.2831853 * 1234.5 * t) +
                                     2000.0 * (static_cast<double>(seed >> 8) / 8388608.0 - 1.0);
                    source[(b * 2 + c) * kStride + i] = static_cast<float>(v) * tables->synthesisWindow[i];
                }
            }
        }
        if (noise == Noise::Lowpassed) replaceNoise();
        block.assign(2 * kStride + 64, 0.0f);
        channelWork.assign(2 * kStride + 64, 0.0f);
    }

    // Tones as before, the noise from the sines below 16 kHz.
    void replaceNoise()
    {
        constexpr int kSines = 371;
        std::vector<double> phase(2 * kSines);
        unsigned seed = 11;
        for (double& p : phase) {
            seed = seed * 1664525u + 1013904223u;
            p = 6.2831853 * static_cast<double>(seed >> 8) / 16777216.0;
        }
        std::vector<double> x(kLength);
        for (int b = 0; b < kBlocks; ++b) {
            for (int c = 0; c < 2; ++c) {
                for (int i = 0; i < kLength; ++i) {
                    const double t = static_cast<double>(b * kHop + i) / kRate;
                    x[i] = 6000.0 * std::sin(6.2831853 * (60.0 + 20.0 * c) * t) +
                           3000.0 * std::sin(6.2831853 * 1234.5 * t);
                }
                for (int k = 1; k <= kSines; ++k) {
                    const double w = 6.2831853 * kRate / 1024.0 * k / kRate;
                    const double p = phase[c * kSines + k - 1];
                    for (int i = 0; i < kLength; ++i) x[i] += 150.0 * std::sin(w * (b * kHop + i) + p);
                }
                for (int i = 0; i < kLength; ++i)
                    source[(b * 2 + c) * kStride + i] = static_cast<float>(x[i]) * tables->synthesisWindow[i];
            }
        }
    }

    void run(int64_t k, ChainJobSlot* slot)
    {
        const float* from = source.data() + (k % kBlocks) * 2 * kStride;
        std::copy(from, from + 2 * kStride, block.begin());
        pool->reset();
        velorin::BlockContext c = velorin::blockOf(block.data(), 2, layout, &work[0], &toggle);
        c.secondWork = &work[1];
        c.scratch = channelWork.data();
        c.worker = slot;
        SpectralWorkerState::useChannelThread(*worker) = slot != nullptr;
        worker->process(c);
    }

    struct FreeRing {
        void operator()(SpectrumHistoryRing* r) const { std::free(r); }
    };
    SpectralWorkerSettings settings;
    std::unique_ptr<SpectrumHistoryRing, FreeRing> ring;
    std::unique_ptr<SpectralWorker> worker;
    std::vector<float> source;
    std::vector<float> block;
    std::vector<float> channelWork;
    uint8_t toggle = 0;
};

void timeFeature(benchmark::State& state, SpectralFeature f, void (*setup)(SpectralWorkerSettings&))
{
    WorkerBench bench(f);
    if (setup) setup(bench.settings);
    SlotWorker thread([&bench](int c) { bench.worker->work(c); });
    ChainJobSlot* slot = state.range(0) ? &thread.slot : nullptr;
    bench.run(0, slot);  // calibrates
    int64_t k = 1;
    for (auto _ : state) {
        bench.run(k++, slot);
        benchmark::DoNotOptimize(bench.block[100]);
    }
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * kHop / kRate,
                                                      benchmark::Counter::kIsRate);
}

void BM_SpectralHighs(benchmark::State& state)
{
    timeFeature(state, SpectralFeature::Highs, nullptr);
}

void BM_SpectralHighsX4(benchmark::State& state)
{
    timeFeature(state, SpectralFeature::Highs, [](SpectralWorkerSettings& s) { s.x4 = 1; });
}

void BM_SpectralHoleFiller(benchmark::State& state)
{
    timeFeature(state, SpectralFeature::HoleFiller, nullptr);
}

void BM_SpectralBassExciter(benchmark::State& state)
{
    timeFeature(state, SpectralFeature::BassExciter, nullptr);
}

// One whole calibration: each iteration changes the shape width.
void BM_SpectralCalibration(benchmark::State& state)
{
    WorkerBench bench(SpectralFeature::Highs);
    int64_t k = 0;
    for (auto _ : state) {
        bench.settings.shape_width = 32 + static_cast<int32_t>(k % 2);
        bench.run(k++, nullptr);
        benchmark::DoNotOptimize(bench.block[100]);
    }
}

// Not a timing: the hole filler over 2,400 blocks in four settings mixes,
// inline and on the channel thread, hashed (block output, detection scores,
// hop cutoffs, the newest ring frames and maxima, the block cutoff). A change
// that claims to keep the results bit for bit must keep "hash".
void BM_SpectralHoleFillerOutputHash(benchmark::State& state)
{
    uint32_t h = kHashStart;
    for (auto _ : state) {
        h = kHashStart;
        for (int mix = 0; mix < 4; ++mix) {
            WorkerBench bench(SpectralFeature::HoleFiller, mix % 2 ? Noise::Lowpassed : Noise::White);
            SpectralWorkerSettings& s = bench.settings;
            s.show_histograms = mix == 1;
            s.unit_weights = mix == 2;
            s.reconstruct_top_type = mix == 3 ? 0 : 1;
            s.slow_up = mix != 1;
            s.detect_mp3 = mix != 2;
            SlotWorker thread([&bench](int c) { bench.worker->work(c); });
            for (int64_t k = 0; k < 300; ++k) {
                bench.run(k, k % 2 ? &thread.slot : nullptr);
                const SpectralWorker& w = *bench.worker;
                h = hashFloats(h, bench.block.data(), 2 * kStride);
                h = hashFloats(h, SpectralWorkerState::detectionScore(w), 2);
                h = hashFloats(h, &SpectralWorkerState::blockCutoffHz(w), 1);
                for (int c = 0; c < 2; ++c) {
                    for (int x = 0; x < SpectralWorker::kMaxHops; ++x)
                        h = (h ^ static_cast<uint32_t>(SpectralWorkerState::hopCutoff(w)[c][x])) * 16777619u;
                }
                for (int32_t r = 0; r < SpectralWorkerState::ringAdvance(w); ++r) {
                    const int32_t slot = (SpectralWorkerState::ringPreviousIndex(w) + r) &
                                         SpectrumHistoryRing::kIndexMask;
                    for (int f = 0; f < 4; ++f)
                        h = hashFloats(h, bench.ring->frame(f, slot), SpectralWorker::kSegmentBins);
                    h = hashFloats(h, &bench.ring->maxima[0][slot], 1);
                    h = hashFloats(h, &bench.ring->maxima[1][slot], 1);
                }
            }
        }
    }
    state.counters["hash"] = static_cast<double>(h);
}

// Not a timing: the output of the bass exciter or the highs generator over
// 600 blocks in two settings mixes, inline and on the channel thread,
// hashed like the hole filler's.
uint32_t featureOutputHash(SpectralFeature f, void (*second)(SpectralWorkerSettings&))
{
    uint32_t h = kHashStart;
    for (int mix = 0; mix < 2; ++mix) {
        WorkerBench bench(f);
        if (mix == 1) second(bench.settings);
        SlotWorker thread([&bench](int c) { bench.worker->work(c); });
        for (int64_t k = 0; k < 300; ++k) {
            bench.run(k, k % 2 ? &thread.slot : nullptr);
            h = hashFloats(h, bench.block.data(), 2 * kStride);
        }
    }
    return h;
}

void BM_SpectralBassExciterOutputHash(benchmark::State& state)
{
    uint32_t h = 0;
    for (auto _ : state) {
        h = featureOutputHash(SpectralFeature::BassExciter, [](SpectralWorkerSettings& s) {
            s.harmonic_volume[0] = 0.7f;
            s.harmonic_volume[1] = 0.4f;
        });
    }
    state.counters["hash"] = static_cast<double>(h);
}

void BM_SpectralHighsOutputHash(benchmark::State& state)
{
    uint32_t h = 0;
    for (auto _ : state)
        h = featureOutputHash(SpectralFeature::Highs, [](SpectralWorkerSettings& s) { s.x4 = 1; });
    state.counters["hash"] = static_cast<double>(h);
}

}  // namespace

BENCHMARK(BM_SpectralBassExciterOutputHash)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpectralHighsOutputHash)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpectralHoleFillerOutputHash)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpectralHighs)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpectralHighsX4)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpectralHoleFiller)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpectralBassExciter)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpectralCalibration)->Unit(benchmark::kMillisecond);

}  // namespace velorin
