// The limiters on 44.1 kHz stereo blocks of 4096 samples with an overlap of
// 2048, as their stages run them: one StftLimiter on the whole block and in
// sub-frames of 1024, the AGC in three bands followed by its separate bass
// and high stage, the final limiter, the plain hard limiter and the
// wideband compressor. "x_realtime" is seconds of audio per second of work.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "OutputHash.h"
#include "core/AlignedAlloc.h"
#include "core/CpuFeatures.h"
#include "core/FftSpecs.h"
#include "core/ScratchPool.h"
#include "dsp/AnalysisTables.h"
#include "dsp/EmphasisFilter.h"
#include "dsp/EmphasisSettings.h"
#include "dsp/FftProcessor.h"
#include "dsp/FftWorkMemory.h"
#include "dynamics/AgcEngineSettings.h"
#include "modules/fftdynamics/WidebandCompressor.h"
#include "modules/spectral/StftLimiter.h"
#include "modules/stages/Agc.h"
#include "modules/stages/FinalLimiter.h"
#include "modules/stages/HardLimiter.h"

namespace velorin {

template <>
struct ModuleStateAccess<Agc> {
    static const float* liftGain(const Agc& m) { return m.liftGain; }
};

namespace {

constexpr float kRate = 44100.0f;
constexpr int32_t kLength = 4096;
constexpr int32_t kOverlap = 2048;
constexpr int32_t kHop = kLength - kOverlap;
constexpr int32_t kStride = 4224;
constexpr int32_t kBlocks = 16;

// What a processing lane lends its modules: scratch pool, tables of the
// block geometry and FFT work memory.
struct Lane {
    Lane()
    {
        static bool started = false;
        if (!started) {
            initFftSpecs();
            detectCpu();
            started = true;
        }
        pool = ScratchPool::create();
        tables = AnalysisTables::create(kLength);
        work.allocate(true);
        info.frameLength = kLength;
        info.overlap = kOverlap;
        info.tailOverlap = kOverlap;
        info.fftOrder = 12;
        info.sampleRate = kRate;
        info.overlapsHalf = false;
        info.hop = kHop;
        info.tables = tables;
        info.scratchPool = pool;
        AnalysisTables::rebuild(tables, info, 0);
    }
    ~Lane()
    {
        work.release();
        AnalysisTables::destroy(tables);
        ScratchPool::destroy(pool);
    }
    Lane(const Lane&) = delete;
    Lane& operator=(const Lane&) = delete;

    // kBlocks windowed blocks of a programme whose level moves from block to
    // block (bass, mids, highs), interleaved pairs or channel-planar.
    std::vector<float> blocks(bool planar, float peak) const
    {
        std::vector<float> out(static_cast<size_t>(kBlocks) * 2 * kStride, 0.0f);
        for (int32_t b = 0; b < kBlocks; ++b) {
            const double level = peak * (0.4 + 0.15 * (b % 5));
            float* block = out.data() + static_cast<size_t>(b) * 2 * kStride;
            for (int32_t i = 0; i < kLength; ++i) {
                const double t = static_cast<double>(b * kHop + i) / kRate;
                for (int32_t c = 0; c < 2; ++c) {
                    const double v = level * (0.5 * std::sin(2.0 * M_PI * 70.0 * t + c) +
                                              0.3 * std::sin(2.0 * M_PI * 900.0 * t) +
                                              0.2 * std::sin(2.0 * M_PI * 6100.0 * t + 2 * c));
                    block[planar ? c * kStride + i : 2 * i + c] = static_cast<float>(v) *
                                                                  tables->synthesisWindow[i];
                }
            }
        }
        return out;
    }

    ScratchPool* pool = nullptr;
    AnalysisTables* tables = nullptr;
    FftWorkMemory work;
    BlockInfo info;
};

const float* blockOf(const std::vector<float>& blocks, int32_t b)
{
    return blocks.data() + static_cast<size_t>(b) * 2 * kStride;
}

void report(benchmark::State& state)
{
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(state.iterations()) * kHop / kRate,
                                                      benchmark::Counter::kIsRate);
}

// The AGC's context: the pairs of `in` into `out`, the spectrum room as the
// scratch rows.
BlockContext agcBlock(Lane& lane, const float* in, float* out, float* spectrum)
{
    BlockContext c = interleavedOf(
        velorin::blockOf(const_cast<float*>(in), 2, lane.info, &lane.work, nullptr, out));
    return withScratch(c, spectrum);
}

// The separate bass and high stage on one block, the levelling selected
// again after it (as the chain's step does).
void liftSeparateBands(Agc& agc, const BlockContext& context)
{
    agc.selectEntry(Agc::Entry::SeparateBands);
    agc.process(context);
    agc.selectEntry(Agc::Entry::Level);
}

// Argument: the sub-frame length (16384: the whole block); midSide: the
// detection of the mid and side (the broadcast chain's final limiter).
void runStftLimiter(benchmark::State& state, bool midSide)
{
    Lane lane;
    AlignedPtr<StftLimiter> limiter = makeAligned<StftLimiter>();
    limiter->options().frameLength = static_cast<int32_t>(state.range(0));
    limiter->options().midSideAnalysis = midSide ? 1 : 0;
    limiter->options().ceiling[0] = limiter->options().ceiling[1] = 12000.0f;
    const std::vector<float> in = lane.blocks(false, 30000.0f);
    std::vector<float> out(2 * kStride);
    int32_t b = 0;
    for (auto _ : state) {
        lane.pool->reset();
        const float* block = blockOf(in, b);
        limiter->setMix(0.0f, 0);
        limiter->process(limiterBlock(lane.work, lane.info, block, block, out.data(), kLength));
        benchmark::DoNotOptimize(out[100]);
        b = (b + 1) % kBlocks;
    }
    report(state);
}

void BM_StftLimiter(benchmark::State& state)
{
    runStftLimiter(state, false);
}

void BM_StftLimiterMidSide(benchmark::State& state)
{
    runStftLimiter(state, true);
}

void BM_AgcThreeBandsSeparateStage(benchmark::State& state)
{
    Lane lane;
    EmphasisSettings emphasis;
    emphasis.reset();
    AgcEngineSubSettings engine;
    engine.threshold = 8192.0f;
    AgcSettings settings;
    settings.emphasis = &emphasis;
    settings.engine = &engine;
    settings.bandCount = 3;
    settings.separateBass = 1;
    settings.separateHigh = 1;
    AlignedPtr<Agc> agc = makeAligned<Agc>(&settings);
    agc->prepare(chainBlockSpec());
    std::vector<float> spectrum(4 * (kLength + 2) + 64, 0.0f);
    const std::vector<float> in = lane.blocks(false, 20000.0f);
    std::vector<float> levelled(2 * kStride);
    std::vector<float> out(2 * kStride);
    int32_t b = 0;
    for (auto _ : state) {
        lane.pool->reset();
        const float* block = blockOf(in, b);
        agc->process(agcBlock(lane, block, levelled.data(), spectrum.data()));
        liftSeparateBands(*agc, agcBlock(lane, levelled.data(), out.data(), spectrum.data()));
        benchmark::DoNotOptimize(out[100]);
        b = (b + 1) % kBlocks;
    }
    report(state);
}

// Not a timing: the AGC and its separate stage over 3,000 blocks under
// twelve settings mixes, hashed (outputs, meters, lift gains). A change that
// claims to keep the results bit for bit must keep "hash".
void BM_AgcOutputHash(benchmark::State& state)
{
    Lane lane;
    const std::vector<float> quiet = lane.blocks(false, 2000.0f);
    const std::vector<float> loud = lane.blocks(false, 30000.0f);
    uint32_t h = kHashStart;
    for (auto _ : state) {
        h = kHashStart;
        for (int32_t mix = 0; mix < 12; ++mix) {
            EmphasisSettings emphasis;
            emphasis.reset();
            AgcEngineSubSettings engine;
            engine.threshold = mix % 3 == 0 ? 8192.0f : 4000.0f;
            engine.ratio = mix % 4 == 1 ? 3.0f : 1000.0f;
            AgcSettings settings;
            settings.emphasis = &emphasis;
            settings.engine = &engine;
            settings.bandCount = 1 + mix % 3;
            settings.separateBass = mix % 4 != 3;
            settings.separateHigh = mix % 5 != 4;
            settings.ratioBoost = mix % 2 ? 0.0f : 0.5f;
            settings.releaseGrowth = mix == 5 ? 1e-4f : 0.0f;
            settings.releaseToTarget = mix != 7;
            settings.releaseRate = mix % 6 == 2 ? 2e-4f : 2.0959999e-06f;
            settings.frameLength = mix % 4 == 2 ? 1024 : mix == 9 ? 512 : 16384;
            settings.reciprocalKnee = mix == 1;
            settings.matrix = mix == 10;
            AlignedPtr<Agc> agc = makeAligned<Agc>(&settings);
            agc->prepare(chainBlockSpec());
            std::vector<float> spectrum(4 * (kLength + 2) + 64, 0.0f);
            std::vector<float> levelled(2 * kStride);
            std::vector<float> out(2 * kStride);
            for (int32_t b = 0; b < 250; ++b) {
                lane.pool->reset();
                const float* block = blockOf((b / 40) % 2 ? quiet : loud, b % kBlocks);
                agc->process(agcBlock(lane, block, levelled.data(), spectrum.data()));
                liftSeparateBands(*agc, agcBlock(lane, levelled.data(), out.data(), spectrum.data()));
                h = hashFloats(h, out.data(), 2 * kLength);
                h = hashFloats(h, agc->gainMeters().data(), 2);
                h = hashFloats(h, agc->liftMeters().data(), 8);
                h = hashFloats(h, ModuleStateAccess<Agc>::liftGain(*agc), 4);
            }
        }
    }
    state.counters["hash"] = static_cast<double>(h);
}

// Not a timing: the AGC's side-chain weighting with its tone reduction at
// three strengths, over programmes of one to six tones in the reduction's
// band and noise, 48 blocks each, hashed (the output pairs). A change that
// claims to keep the results bit for bit must keep "hash".
void BM_ToneReductionOutputHash(benchmark::State& state)
{
    Lane lane;
    uint32_t h = kHashStart;
    for (auto _ : state) {
        h = kHashStart;
        for (int32_t mix = 0; mix < 6; ++mix) {
            EmphasisSettings emphasis;
            emphasis.reset();
            AlignedPtr<EmphasisFilter> filter = makePrepared<EmphasisFilter>(BlockSpec{}, true, &emphasis);
            filter->setHearingWeighting(true);
            filter->setToneReduction(mix % 3 == 0 ? 0.3f : mix % 3 == 1 ? 0.7f : 1.0f);
            std::vector<float> spectrum(4 * (kLength + 2) + 64, 0.0f);
            std::vector<float> in(2 * kStride), out(2 * kStride);
            uint32_t noise = 5u + static_cast<uint32_t>(mix);
            for (int32_t b = 0; b < 48; ++b) {
                const int32_t tones = 1 + (mix + b) % 6;
                for (int32_t i = 0; i < kLength; ++i) {
                    const double t = static_cast<double>(b * kHop + i) / kRate;
                    for (int32_t c = 0; c < 2; ++c) {
                        double v = 0.0;
                        for (int32_t k = 0; k < tones; ++k)
                            v += (9000.0 / (1 + k)) *
                                 std::sin(2.0 * M_PI * (330.0 + 190.0 * k + 7.0 * c) * t);
                        noise = noise * 1664525u + 1013904223u;
                        v += 800.0 * (static_cast<double>(noise >> 8) / 8388608.0 - 1.0);
                        in[2 * i + c] = static_cast<float>(v) * lane.tables->synthesisWindow[i];
                    }
                }
                filter->process(withScratch(
                    interleavedOf(velorin::blockOf(in.data(), 2, lane.info, &lane.work, nullptr, out.data())),
                    spectrum.data()));
                h = hashFloats(h, out.data(), 2 * kLength);
            }
        }
    }
    state.counters["hash"] = static_cast<double>(h);
}

void BM_FinalLimiter(benchmark::State& state)
{
    Lane lane;
    FinalLimiterSettings settings;
    settings.enabled = 1;
    settings.preLimit = 1;
    settings.preAmp = 1.2f;
    AlignedPtr<FinalLimiter> limiter = makeAligned<FinalLimiter>(&settings);
    const std::vector<float> in = lane.blocks(true, 60000.0f);
    std::vector<float> x(2 * kStride);
    uint8_t toggle = 0;
    int32_t b = 0;
    for (auto _ : state) {
        std::copy_n(blockOf(in, b), 2 * kStride, x.data());
        limiter->process(velorin::blockOf(x.data(), 2, lane.info, nullptr, &toggle));
        benchmark::DoNotOptimize(x[100]);
        b = (b + 1) % kBlocks;
    }
    report(state);
}

void BM_HardLimiterPlain(benchmark::State& state)
{
    Lane lane;
    HardLimitSettings settings;
    settings.enabled = 1;
    AlignedPtr<HardLimiter> limiter = makeAligned<HardLimiter>(&settings);
    AlignedPtr<FftProcessor> fft = makePrepared<FftProcessor>(BlockSpec{}, -14, 0, 2, nullptr, false);
    const std::vector<float> in = lane.blocks(true, 40000.0f);
    std::vector<float> x(2 * kStride);
    uint8_t order = 0;
    HardLimiterOptions options;
    options.upsampler = fft.get();
    limiter->setOptions(options);
    const BlockContext context = velorin::blockOf(x.data(), 2, lane.info, &lane.work, &order);
    int32_t b = 0;
    for (auto _ : state) {
        std::copy_n(blockOf(in, b), 2 * kStride, x.data());
        lane.pool->reset();
        limiter->process(context);
        benchmark::DoNotOptimize(x[100]);
        b = (b + 1) % kBlocks;
    }
    report(state);
}

void BM_WidebandCompressor(benchmark::State& state)
{
    Lane lane;
    WidebandCompressorSettings settings;
    settings.enabled = 1;
    AlignedPtr<WidebandCompressor> compressor = makeAligned<WidebandCompressor>(&settings);
    const std::vector<float> in = lane.blocks(false, 30000.0f);
    std::vector<float> x(2 * kStride);
    BlockContext context = interleavedOf(velorin::blockOf(x.data(), 2, lane.info));
    context.length = kLength;
    int32_t b = 0;
    for (auto _ : state) {
        std::copy_n(blockOf(in, b), 2 * kLength, x.data());
        compressor->process(context);
        benchmark::DoNotOptimize(x[100]);
        b = (b + 1) % kBlocks;
    }
    report(state);
}

}  // namespace

BENCHMARK(BM_StftLimiter)->Arg(StftLimiter::kWholeBlock)->Arg(1024)->ArgName("subFrame");
BENCHMARK(BM_StftLimiterMidSide)->Arg(StftLimiter::kWholeBlock)->ArgName("subFrame");
BENCHMARK(BM_AgcThreeBandsSeparateStage);
BENCHMARK(BM_AgcOutputHash)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToneReductionOutputHash)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FinalLimiter);
BENCHMARK(BM_HardLimiterPlain);
BENCHMARK(BM_WidebandCompressor);

}  // namespace velorin
