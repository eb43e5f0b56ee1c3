// The BS.412 level history: the collect step's meter per sample pair, and
// the lane's power limit per block (48 kHz, blocks of 4,096 overlapping by
// half), in times real time.
#include <benchmark/benchmark.h>

#include <vector>

#include "OutputHash.h"
#include "core/AlignedAlloc.h"
#include "core/CpuFeatures.h"
#include "core/FftSpecs.h"
#include "core/ScratchPool.h"
#include "dsp/EmphasisFilter.h"
#include "dsp/EmphasisSettings.h"
#include "dsp/FftWorkMemory.h"
#include "dynamics/LevelHistorySettings.h"
#include "modules/bs412/LevelHistory.h"

namespace velorin {

namespace {

// The history's context of a block of interleaved pairs.
BlockContext pairsOf(float* pairs, const BlockInfo& info, const FftWorkMemory* work = nullptr)
{
    return interleavedOf(blockOf(pairs, 2, info, work));
}

std::vector<float> noise(size_t count, float amplitude)
{
    std::vector<float> x(count);
    unsigned s = 12345u;
    for (float& v : x) {
        s = s * 1664525u + 1013904223u;
        v = amplitude * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
    return x;
}

void BM_LevelHistoryMeter(benchmark::State& state)
{
    auto settings = makeAligned<LevelHistorySettings>();
    auto history = makeAligned<LevelHistory>(settings.get());
    history->prepare(chainBlockSpec());
    LevelHistoryRunValues run;
    run.outputRate = 48000.0f;
    history->setRunValues(run);
    const int32_t n = 2048;
    const std::vector<float> l = noise(n, 30000.0f);
    const std::vector<float> r = noise(n + 1, 20000.0f);
    for (auto _ : state) history->meterPairs(l.data(), r.data() + 1, n);
    state.SetItemsProcessed(state.iterations() * n);
    const double seconds = static_cast<double>(state.iterations()) * n / 48000.0;
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

void BM_LevelHistoryPowerLimit(benchmark::State& state)
{
    auto settings = makeAligned<LevelHistorySettings>();
    auto history = makeAligned<LevelHistory>(settings.get());
    history->prepare(chainBlockSpec());
    LevelHistoryRunValues run;
    run.outputRate = 48000.0f;
    history->setRunValues(run);
    BlockInfo info;
    info.frameLength = 4096;
    info.overlap = 2048;
    info.fftOrder = 12;
    info.sampleRate = 48000.0f;
    info.hop = 2048;
    const std::vector<float> source = noise(2 * 4096, 30000.0f);
    std::vector<float> block(source);
    // A minute of metered output first: full rings and history.
    for (int i = 0; i < 1500; ++i) {
        history->meterPairs(source.data(), source.data() + 2048, 2048);
        history->applyPowerLimit(pairsOf(block.data(), info));
    }
    for (auto _ : state) {
        block = source;
        history->meterPairs(source.data(), source.data() + 2048, 2048);
        history->applyPowerLimit(pairsOf(block.data(), info));
        benchmark::DoNotOptimize(block[0]);
    }
    const double seconds = static_cast<double>(state.iterations()) * 2048 / 48000.0;
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

// The block stage's objects as a lane holds them: factory settings with the
// derived values of 48 kHz, scratch, FFT work memory and the emphasis pair.
struct StageRig {
    StageRig()
    {
        static bool specs = false;
        if (!specs) {
            initFftSpecs();
            detectCpu();
            specs = true;
        }
        settings->allocateCompressor();
        settings->setDefaults();
        derived.outputRate = 48000.0f;
        derived.dynamicsLimit = 8004.19f;
        derived.outputLimit = 5825.66f;
        derived.autoGainFactor = 1.1218199f;
        derived.hfLimitRatio = derived.lfLimitRatio = 0.810807f;
        work.allocate(true);
        info.frameLength = 4096;
        info.overlap = 2048;
        info.fftOrder = 12;
        info.sampleRate = 48000.0f;
        info.hop = 2048;
        info.scratchPool = pool;
    }
    ~StageRig()
    {
        history.reset();
        ScratchPool::destroy(pool);
        work.release();
    }
    StageRig(const StageRig&) = delete;
    StageRig& operator=(const StageRig&) = delete;

    // Made after the settings are final.
    void makeHistory()
    {
        history = makeAligned<LevelHistory>(settings.get());
        history->prepare(chainBlockSpec());
        history->setRunValues(derived);
    }

    // One block: meter, block stage, power limit.
    void run(std::vector<float>& block)
    {
        pool->reset();
        history->meterPairs(block.data(), block.data() + 2048, 2048);
        history->process(withScratch(pairsOf(block.data(), info, &work), spectrum.data()));
        history->applyPowerLimit(pairsOf(block.data(), info));
    }

    AlignedPtr<LevelHistorySettings> settings = makeAligned<LevelHistorySettings>();
    LevelHistoryRunValues derived;  // the values the processor derives at 48 kHz
    AlignedPtr<LevelHistory> history;
    ScratchPool* pool = ScratchPool::create();
    FftWorkMemory work;
    AlignedPtr<EmphasisSettings> emphasis = makeAligned<EmphasisSettings>();
    AlignedPtr<EmphasisFilter> pre = makePrepared<EmphasisFilter>(BlockSpec{}, true, emphasis.get());
    AlignedPtr<EmphasisFilter> de = makePrepared<EmphasisFilter>(BlockSpec{}, false, emphasis.get());
    std::vector<float> spectrum = std::vector<float>(8448);
    BlockInfo info;
};

// The block stage on factory settings (with the emphasis path when the
// argument is 1) followed by the power limit, as a lane runs them per block.
void BM_LevelHistoryStage(benchmark::State& state)
{
    StageRig rig;
    rig.makeHistory();
    rig.history->setEmphasisPath(static_cast<uint8_t>(state.range(0)), rig.pre.get(), rig.de.get());
    const std::vector<float> source = noise(2 * 4096, 12000.0f);
    std::vector<float> block(source);
    for (auto _ : state) {
        block = source;
        rig.pool->reset();
        rig.history->meterPairs(source.data(), source.data() + 2048, 2048);
        rig.history->process(withScratch(pairsOf(block.data(), rig.info, &rig.work), rig.spectrum.data()));
        rig.history->applyPowerLimit(pairsOf(block.data(), rig.info));
        benchmark::DoNotOptimize(block[0]);
    }
    const double seconds = static_cast<double>(state.iterations()) * 2048 / 48000.0;
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

// Not a timing: the block stage (with and without the emphasis path, three
// drives, factory and fast speeds) and the power limit over 3,000 blocks of
// noise whose level steps, hashed. A change that claims to keep the results
// bit for bit must keep "hash".
void BM_LevelHistoryOutputHash(benchmark::State& state)
{
    uint32_t h = kHashStart;
    for (auto _ : state) {
        h = kHashStart;
        for (int32_t mix = 0; mix < 6; ++mix) {
            StageRig rig;
            rig.settings->targetLevelDb = mix % 3 == 1 ? 6.0f : mix % 3 == 2 ? -6.0f : 0.0f;
            if (mix >= 4) rig.settings->upSpeed = 0.01f;
            rig.settings->bassNoItu1770 = mix == 3;
            rig.makeHistory();
            rig.history->setEmphasisPath(static_cast<uint8_t>(mix % 2 == 0), rig.pre.get(), rig.de.get());
            const std::vector<float> source = noise(2 * 4096 * 8, 12000.0f);
            std::vector<float> block(2 * 4096);
            for (int32_t b = 0; b < 500; ++b) {
                const float level = (b / 50) % 2 ? 0.2f : 1.0f + 0.1f * static_cast<float>(b % 7);
                const float* from = source.data() + 2 * 4096 * (b % 8);
                for (size_t i = 0; i < block.size(); ++i) block[i] = from[i] * level;
                rig.run(block);
                h = hashFloats(h, block.data(), block.size());
            }
        }
    }
    state.counters["hash"] = static_cast<double>(h);
}

}  // namespace

BENCHMARK(BM_LevelHistoryMeter);
BENCHMARK(BM_LevelHistoryPowerLimit);
BENCHMARK(BM_LevelHistoryStage)->Arg(0)->Arg(1);
BENCHMARK(BM_LevelHistoryOutputHash)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace velorin
