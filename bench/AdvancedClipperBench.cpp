// The advanced clipper at order 12, 44.1 kHz stereo, on noise loud enough to
// clip all the time: one block through the lane's clipper with channel 1 on
// the lane's worker and inline, and the STFT reference limiters of a
// spectral-only clipper; and, not a timing, the hash of the lane clipper's
// output in many settings mixes. "xRealTime" is seconds of audio per second (a block
// carries a hop of 2,048 new samples).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ClipStageBenchRig.h"
#include "LaneClipperBlock.h"
#include "OutputHash.h"
#include "chain/ChainInstance.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "clipping/AdvancedClipper.h"
#include "core/AlignedAlloc.h"
#include "core/CpuFeatures.h"
#include "core/FftSpecs.h"
#include "core/ScratchPool.h"
#include "dsp/AnalysisTables.h"
#include "engine/ChainConstruction.h"

namespace velorin {

namespace {

constexpr int32_t kOrder = 12;
constexpr int32_t kN = 1 << kOrder;
constexpr float kRate = 44100.0f;
constexpr int32_t kStride = AdvancedClipper::kStride;

void prepare()
{
    static bool done = false;
    if (!done) {
        initFftSpecs();
        detectCpu();
        done = true;
    }
}

void fillNoise(float* x, size_t count, float level, unsigned seed)
{
    unsigned s = seed;
    for (size_t i = 0; i < count; ++i) {
        s = s * 1664525u + 1013904223u;
        x[i] = level * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
}

void realTime(benchmark::State& state, int32_t samplesPerIteration)
{
    state.counters["xRealTime"] = benchmark::Counter(static_cast<double>(samplesPerIteration) / kRate,
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

// The block's synthesis window: sin^2 over the frame.
std::vector<float> sineSquaredWindow()
{
    std::vector<float> window(kN);
    for (int32_t i = 0; i < kN; ++i) {
        const double s = std::sin(M_PI * (i + 0.5) / kN);
        window[i] = static_cast<float>(s * s);
    }
    return window;
}

// The frame geometry of the hash benchmarks' blocks (tables and scratch
// pool set by the caller).
BlockInfo hashBlockInfo()
{
    BlockInfo info;
    info.frameLength = kN;
    info.overlap = kN / 2;
    info.hop = kN / 2;
    info.fftOrder = kOrder;
    info.sampleRate = kRate;
    return info;
}

void runLaneClipperBlock(benchmark::State& state, bool worker, bool sideLimit)
{
    prepare();
    ProcessorSettings* settings = ProcessorSettings::create();
    settings->setDefaults();
    ProcessingChain* chain = createProcessingChain(nullptr, false, settings, nullptr);
    ChainInstance* lane = chain ? chain->instance(0) : nullptr;
    if (!lane || !lane->clipper40) {
        state.SkipWithError("chain construction failed");
        if (chain) destroyProcessingChain(chain);
        ProcessorSettings::destroy(settings);
        return;
    }
    AdvancedClipper& clipper = *lane->clipper40;
    ClipperOptions options = clipper.options();
    options.parallelStages = worker ? 1 : 0;
    if (sideLimit) options.stereoSideLimit = 1;
    clipper.setOptions(options);
    ScratchPool* pool = ScratchPool::create();

    std::vector<float> window = sineSquaredWindow();
    std::vector<float> in(2 * kStride + 64, 0.0f);
    std::vector<float> out(2 * kStride + 64, 0.0f);
    fillNoise(in.data(), kN, 60000.0f, 1u);
    fillNoise(in.data() + kStride, kN, 60000.0f, 2u);
    for (int32_t c = 0; c < 2; ++c)
        for (int32_t i = 0; i < kN; ++i) in[c * kStride + i] *= window[i];

    LaneClipperBlock block(*lane, in.data(), out.data(), window.data(), kOrder, kRate, pool);
    const BlockContext& context = block.context;

    for (auto _ : state) {
        pool->reset();
        clipper.process(context);
        benchmark::DoNotOptimize(out[kN / 2]);
    }
    realTime(state, kN / 2);
    ScratchPool::destroy(pool);
    destroyProcessingChain(chain);
    ProcessorSettings::destroy(settings);
}

void BM_AdvancedClipperBlock(benchmark::State& state)
{
    runLaneClipperBlock(state, state.range(0) != 0, false);
}

// The same block, channel 1 inline, with the stereo side limiter after the
// stages (the every-module chain's setting).
void BM_AdvancedClipperSideLimit(benchmark::State& state)
{
    runLaneClipperBlock(state, false, true);
}

void BM_AdvancedClipperStft(benchmark::State& state)
{
    prepare();
    ClipperSettings settings;
    settings.setDefaults();
    AlignedPtr<AdvancedClipper> clipper = makePrepared<AdvancedClipper>(BlockSpec{}, &settings, -1, false,
                                                                        true, nullptr, -1);
    FftWorkMemory work;
    if (!clipper || !work.allocate(false)) {
        state.SkipWithError("allocation failed");
        return;
    }
    std::vector<float> frame(2 * kN + 8);
    std::vector<float> signal(2 * kStride + 8, 0.0f);
    std::vector<float> reference(2 * kStride + 8, 0.0f);
    fillNoise(reference.data(), 2 * kStride, 8000.0f, 3u);
    for (auto _ : state) {
        fillNoise(signal.data(), 2 * kStride, 30000.0f, 4u);
        limitStft(*clipper, work, kOrder, frame.data(), signal.data(), 1.0f, 1.0f, 1.0f, reference.data(),
                  true, false, 2, false);
        benchmark::DoNotOptimize(signal[kN / 2]);
    }
    realTime(state, kN / 2);
    work.release();
}

// The clip stages' paths the settings mixes of the output hash take: each
// mix changes a few settings or options from their defaults.
struct ClipperMix {
    void (*settings)(ClipperSettings&);
    void (*options)(ClipperOptions&);
};

constexpr ClipperMix kClipperMixes[] = {
    {nullptr, nullptr},
    {[](ClipperSettings& s) { s.preLimiterOn = 1; }, nullptr},
    {[](ClipperSettings& s) {
         s.preLimiterOn = 1;
         s.preLimiterAfterBassProtection = 1;
     },
     nullptr},
    {[](ClipperSettings& s) { s.bassProtection = 0; }, nullptr},
    {[](ClipperSettings& s) { s.clipMode = 1; }, nullptr},
    {[](ClipperSettings& s) {
         s.clipMode = 2;
         s.bassHighsImdLegacy = 1;
         s.bassGapOn = 1;
     },
     nullptr},
    {[](ClipperSettings& s) { s.clipReps = 2; }, nullptr},
    {[](ClipperSettings& s) { s.clipReps = 12; }, nullptr},
    {nullptr, [](ClipperOptions& o) { o.stageFlag = 1; }},
    {[](ClipperSettings& s) {
         s.upsampledHighsClipping = 1;
         s.oversamplingShortcuts = 0;
     },
     [](ClipperOptions& o) { o.stageFlag = 1; }},
    {[](ClipperSettings& s) {
         s.preBassClipOn = 1;
         s.postBassClipOn = 1;
         s.bassProtectionDifference = 1;
     },
     nullptr},
    {nullptr, [](ClipperOptions& o) { o.measuring = true; }},
    {[](ClipperSettings& s) { s.runAsLimiter = 1; }, [](ClipperOptions& o) { o.altFlag = true; }},
    {[](ClipperSettings& s) {
         s.highsGapStages = 0;
         s.highsGapAlways = 1;
         s.highsGapAlwaysHq = 1;
     },
     [](ClipperOptions& o) { o.fullRepetitions = 1; }},
    {[](ClipperSettings& s) {
         s.highsGapStages = 0;
         s.highsGapAlways = 1;
     },
     nullptr},
    {nullptr, [](ClipperOptions& o) { o.qualityLevel = 3; }},
    {[](ClipperSettings& s) {
         s.optimizeForLossyCodec = 0;
         s.protectVoiceVibrations = 0;
         s.controlledDistortion = 1;
         s.smallerFrames = 1;
     },
     nullptr},
    {[](ClipperSettings& s) {
         s.someShortcuts = 1;
         s.onlyLoudHighs = 1;
         s.sparklingHighs = 0;
     },
     [](ClipperOptions& o) { o.qualityLevel = 5; }},
};

// Bass, mids and noise at levels that change from block to block, so that
// the stages clip, pre-clip and hold differently in every block.
void mixSignal(float* x, int32_t block, int32_t channel, const float* window)
{
    unsigned seed = 7u + 31u * static_cast<unsigned>(block) + 1000u * static_cast<unsigned>(channel);
    const float loud = 0.5f + 0.25f * static_cast<float>(block % 5);
    constexpr int32_t kHop = kN / 2;
    for (int32_t i = 0; i < kN; ++i) {
        const double t = static_cast<double>(block * kHop + i) / kRate;
        seed = seed * 1664525u + 1013904223u;
        const double v = 30000.0 * loud * std::sin(2.0 * M_PI * (55.0 + 10.0 * channel) * t) +
                         9000.0 * std::sin(2.0 * M_PI * 740.0 * t) +
                         5000.0 * std::sin(2.0 * M_PI * 5100.0 * t) +
                         12000.0 * loud * (static_cast<double>(seed >> 8) / 8388608.0 - 1.0);
        x[i] = static_cast<float>(v) * window[i];
    }
}

// Ten blocks of the mixed signal (both channels, channel 1 inline) through
// a fresh clipper with these settings and options, each block's output
// hashed into h.
uint32_t hashTenBlocks(uint32_t h, ClipperSettings& settings, const ClipperOptions& options, BlockInfo& info,
                       ScratchPool* pool, FftWorkMemory (&work)[2], std::vector<float>& in,
                       std::vector<float>& out, const std::vector<float>& window)
{
    AlignedPtr<AdvancedClipper> clipper = makePrepared<AdvancedClipper>(BlockSpec{}, &settings, 42, false,
                                                                        false, nullptr, -1);
    for (int32_t b = 0; b < 10; ++b) {
        for (int32_t c = 0; c < 2; ++c) mixSignal(in.data() + c * kStride, b, c, window.data());
        pool->reset();
        clipper->setOptions(options);
        BlockContext context = blockOf(in.data(), 2, info, &work[0], nullptr, out.data());
        context.length = kN;
        context.secondWork = &work[1];
        clipper->process(context);
        h = hashFloats(h, out.data(), kN);
        h = hashFloats(h, out.data() + kStride, kN);
    }
    return h;
}

// Not a timing: the lane clipper's output (both channels, channel 1 inline)
// over 10 blocks in each mix of kClipperMixes, from a fresh clipper, hashed.
// A change that claims to keep the clip stages' results bit for bit must
// keep "hash" (with VELORIN_BENCH_ESTIMATED=1, see OutputHash.h).
void BM_AdvancedClipperOutputHash(benchmark::State& state)
{
    prepare();
    std::vector<float> window = sineSquaredWindow();
    std::vector<float> in(2 * kStride + 64, 0.0f);
    std::vector<float> out(2 * kStride + 64, 0.0f);
    AnalysisTables tables;
    tables.synthesisWindow = window.data();
    BlockInfo info = hashBlockInfo();
    info.tables = &tables;
    ScratchPool* pool = ScratchPool::create();
    FftWorkMemory work[2];
    for (FftWorkMemory& w : work) w.allocate(false);
    info.scratchPool = pool;
    uint32_t h = kHashStart;
    for (auto _ : state) {
        h = kHashStart;
        for (const ClipperMix& mix : kClipperMixes) {
            ClipperSettings settings;
            settings.setDefaults();
            if (mix.settings) mix.settings(settings);
            ClipperOptions options;
            options.parallelStages = 0;
            if (mix.options) mix.options(options);
            h = hashTenBlocks(h, settings, options, info, pool, work, in, out, window);
        }
    }
    state.counters["hash"] = static_cast<double>(h);
    for (FftWorkMemory& w : work) w.release();
    ScratchPool::destroy(pool);
}

// Not a timing: the stereo side limiter's output (both channels, channel 1
// inline) over 10 blocks in each of its settings, with and without the
// block's normalisation and side ceiling tables, from a fresh clipper,
// hashed like BM_AdvancedClipperOutputHash.
struct SideLimitMix {
    float level;
    bool smallerFrames;
    bool tables;
};

constexpr SideLimitMix kSideLimitMixes[] = {
    {1.0f, false, false}, {1.0f, false, true}, {0.6f, false, true},
    {2.5f, false, true},  {1.0f, true, true},  {4.0f, true, false},
};

void BM_AdvancedClipperSideLimitHash(benchmark::State& state)
{
    prepare();
    std::vector<float> window = sineSquaredWindow();
    // Stand-ins of the lane's tables: a bounded reciprocal of the window
    // and a ceiling that falls to a quarter at the block's edges.
    std::vector<float> reciprocal(kN);
    std::vector<float> edged(kN);
    for (int32_t i = 0; i < kN; ++i) {
        reciprocal[i] = 1.0f / std::max(window[i], 0.125f);
        edged[i] = 0.25f + 0.75f * std::sqrt(window[i]);
    }
    std::vector<float> in(2 * kStride + 64, 0.0f);
    std::vector<float> out(2 * kStride + 64, 0.0f);
    AnalysisTables bare;
    bare.synthesisWindow = window.data();
    AnalysisTables full = bare;
    full.reciprocal = reciprocal.data();
    full.edgedWindow = edged.data();
    BlockInfo info = hashBlockInfo();
    ScratchPool* pool = ScratchPool::create();
    FftWorkMemory work[2];
    for (FftWorkMemory& w : work) w.allocate(false);
    info.scratchPool = pool;
    uint32_t h = kHashStart;
    for (auto _ : state) {
        h = kHashStart;
        for (const SideLimitMix& mix : kSideLimitMixes) {
            ClipperSettings settings;
            settings.setDefaults();
            settings.smallerFrames = mix.smallerFrames ? 1 : 0;
            ClipperOptions options;
            options.parallelStages = 0;
            options.stereoSideLimit = 1;
            options.sideLimitLevel = mix.level;
            info.tables = mix.tables ? &full : &bare;
            h = hashTenBlocks(h, settings, options, info, pool, work, in, out, window);
        }
    }
    state.counters["hash"] = static_cast<double>(h);
    for (FftWorkMemory& w : work) w.release();
    ScratchPool::destroy(pool);
}

}  // namespace

BENCHMARK(BM_AdvancedClipperSideLimitHash)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdvancedClipperSideLimit)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AdvancedClipperOutputHash)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdvancedClipperBlock)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AdvancedClipperStft)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace velorin
