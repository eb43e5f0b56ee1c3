// The composite clipper at block order 12 (48 kHz blocks of 4,096, the
// composite at 192 kHz, the RF model at 768 kHz) on loud wide-band stereo:
// one clip pass with the RF-mask stage over the whole block (argument 0) and
// over the first half alone (1: what one thread of a split pass does), and
// the FM path's RF limiter on one block ("x_realtime" against the block's
// hop of 2,048 samples at 48 kHz), the composite route's clip pass split
// with a worker thread, and the whole composite route of the lane clipper
// (its stages and every composite entry of one block) with the lane's worker
// and on one thread.
#include <benchmark/benchmark.h>

#include <semaphore.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "FramePathBench.h"
#include "LaneClipperBlock.h"
#include "chain/ChainInstance.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "clipping/AdvancedClipper.h"
#include "clipping/ClipperSettings.h"
#include "clipping/CompositeClipper.h"
#include "clipping/CompositeClipperStage.h"
#include "core/AlignedAlloc.h"
#include "core/ChainJobSlot.h"
#include "core/CpuFeatures.h"
#include "core/ScratchPool.h"
#include "dsp/AnalysisTables.h"
#include "engine/ChainConstruction.h"
#include "fm/RdsGenerator.h"
#include "fm/StereoEncoder.h"
#include "tests/clipping/CompositeState.h"

namespace velorin {

namespace {

constexpr int32_t kOrder = 12;
constexpr int32_t kN = 1 << kOrder;
constexpr float kFs = 48000.0f;

class Bits : public RdsBitSource {
public:
    uint8_t nextBit(int32_t, int64_t) override
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<uint8_t>(state >> 31);
    }
    uint32_t state = 1;
};

// A lane encoder with two blocks of carriers, and a composite clipper bound
// to it.
struct CompositeRig {
    CompositeRig()
    {
        prepareFftSpecs();
        // The program's kernel choice (the four-lane loops where the CPU has them).
        detectCpu(true);
        first.allocate(true);
        second.allocate(false);
        laneFirst.allocate(true);
        laneSecond.allocate(false);
        work.allocate(false);
        work2.allocate(false);
        shared = StereoEncoder::create(first, second);
        lane = StereoEncoder::create(laneFirst, laneSecond);
        generator = makeAligned<RdsGenerator>();
        pool = ScratchPool::create();
        frame.scratchPool = pool;
        frame.compactTables = CompactAnalysisTables::create(StereoEncoder::kMaxFrame);
        frame.frameLength = 4 * kN;
        frame.overlap = frame.tailOverlap = 2 * kN;
        frame.fftOrder = kOrder + 2;
        frame.sampleRate = 4.0f * kFs;
        frame.refresh(0);
        AnalysisTables::rebuild(frame.compactTables, frame, 0);
        generator->setBitSource(&bits);
        generator->setRdsEnabled(true);
        generator->setRate(4.0f * kFs);
        CarrierSettings s;
        s.stereo = s.rds = s.fmEnabled = true;
        s.processingHop = kN / 2;
        s.processingRate = kFs;
        shared->synthesizeCarriers(*generator, s, frame, *lane);
        shared->synthesizeCarriers(*generator, s, frame, *lane);
        if (!(lane->sampleRate() > 0.0f)) lane->setSampleRate(4.0f * kFs);
        clipper = CompositeClipper::create(&settings);
        clipper->setOrder(kOrder);
        clipper->setSampleRate(kFs);
        clipper->attachWorkMemory(work);
        CompositeState::secondFftBuffer(*clipper) = work2.fftBuffer;
        CompositeState::encoder(*clipper) = lane.get();
        std::fill(CompositeState::rfGain(*clipper),
                  CompositeState::rfGain(*clipper) + CompositeClipper::kRfFloats, 1.0f);
        for (int c = 0; c < 2; ++c) channel[c].assign(4 * kN + 64, 0.0f);
        envelope.assign(kN + 64, 1.0f);
        weights.assign(kN, 1.0f);
        fillLoud();
    }
    ~CompositeRig()
    {
        clipper.reset();
        shared.reset();
        lane.reset();
        CompactAnalysisTables::destroy(frame.compactTables);
        ScratchPool::destroy(pool);
        for (FftWorkMemory* m : {&first, &second, &laneFirst, &laneSecond, &work, &work2}) m->release();
    }
    void fillLoud()
    {
        for (int32_t i = 0; i < kN; ++i) {
            float l = 0.0f;
            float r = 0.0f;
            for (int k = 9; k < 330; k += 23) {
                l += 4200.0f * static_cast<float>(std::sin(6.283185307 * k * i / kN));
                r += 3600.0f * static_cast<float>(std::sin(6.283185307 * (k + 5) * i / kN + 0.3));
            }
            channel[0][i] = l;
            channel[1][i] = r;
        }
    }

    FftWorkMemory first, second, laneFirst, laneSecond, work, work2;
    AlignedPtr<StereoEncoder> shared;
    AlignedPtr<StereoEncoder> lane;
    AlignedPtr<RdsGenerator> generator;
    ScratchPool* pool = nullptr;
    AnalysisTableSpec frame;
    Bits bits;
    ClipperSettings settings;
    AlignedPtr<CompositeClipper> clipper;
    std::vector<float> channel[2];
    std::vector<float> envelope;
    std::vector<float> weights;
};

// The last pass of three (the densest measurement and its loop) on loud
// blocks; with the L-R asymmetry on, its row is started for each block.
void runLastMaskPass(benchmark::State& state, CompositeRig& rig, MaskPart part)
{
    float* pair[2] = {rig.channel[0].data(), rig.channel[1].data()};
    CompositeState::maskFirstIteration(*rig.clipper) = 0;
    CompositeState::analysisFraction(*rig.clipper) = 0.9f;
    const bool asymmetry = rig.settings.quadratureAllowed != 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.fillLoud();
        if (asymmetry) rig.clipper->startAsymmetry();
        state.ResumeTiming();
        rig.clipper->clipPass(part, part == MaskPart::WholeBlock, pair, rig.envelope.data(), 2,
                              1.3f * 8192.0f, 0.0f, 1.0f, 2, 3, 1, 0, 0);
        benchmark::DoNotOptimize(rig.channel[0][100]);
    }
}

void BM_CompositeClipPassWithMask(benchmark::State& state)
{
    CompositeRig rig;
    runLastMaskPass(state, rig, state.range(0) == 0 ? MaskPart::WholeBlock : MaskPart::FirstHalf);
}

// The same pass with the L-R asymmetry off (0) and on (1, the factory
// level and extra steps): the quadrature row from the clipped composite and
// its three extra steps.
void BM_CompositeClipPassAsymmetry(benchmark::State& state)
{
    CompositeRig rig;
    rig.settings.quadratureAllowed = state.range(0) != 0 ? 1 : 0;
    runLastMaskPass(state, rig, MaskPart::WholeBlock);
}

// A worker thread serving the clipper's job slot as the lane's channel
// worker does: each posted job runs the clipper's dispatch.
class CompositeWorker {
public:
    explicit CompositeWorker(CompositeClipper& clipper) : clipper_(clipper)
    {
        slot.initSemaphores();
        thread_ = std::thread([this] {
            for (;;) {
                semWaitReporting(&slot.jobPosted);
                if (stop_.load()) break;
                clipper_.dispatch();
                sem_post(&slot.jobDone);
            }
        });
    }
    ~CompositeWorker()
    {
        stop_.store(true);
        sem_post(&slot.jobPosted);
        thread_.join();
        slot.destroySemaphores();
    }
    ChainJobSlot slot;

private:
    CompositeClipper& clipper_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The composite route's clip pass with the RF mask split with the worker
// (seams prepared and joined), against the block's hop of 2,048 samples at
// 48 kHz; argument 1 runs it whole on the calling thread.
void BM_CompositeRouteClipPass(benchmark::State& state)
{
    CompositeRig rig;
    CompositeClipper& c = *rig.clipper;
    CompositeWorker worker(c);
    const bool whole = state.range(0) != 0;
    CompositeState::jobSlot(c) = &worker.slot;
    CompositeState::useWorker(c) = whole ? 0 : 1;
    CompositeState::maskFirstIteration(c) = 0;
    CompositeState::analysisFraction(c) = 0.9f;
    CompositeState::compositeEnvelope(c) = c.prepareSplitEnvelope(rig.envelope.data());
    c.buildSoftClipTable(3);
    float* pair[2] = {rig.channel[0].data(), rig.channel[1].data()};
    for (auto _ : state) {
        state.PauseTiming();
        rig.fillLoud();
        state.ResumeTiming();
        c.runClipPass(pair, rig.envelope.data(), 2, 2, 3, 1.3f * 8192.0f, 0.0f, 1.0f, 1, 0);
        benchmark::DoNotOptimize(rig.channel[0][100]);
    }
    CompositeState::useWorker(c) = 0;
    CompositeState::jobSlot(c) = nullptr;
    const double seconds = static_cast<double>(state.iterations()) * (kN / 2.0) / kFs;
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

void BM_CompositeFmPath(benchmark::State& state)
{
    CompositeRig rig;
    constexpr int32_t kStride = 4224;
    std::vector<float> block(2 * kStride);
    FmPathBlock b;
    b.count = kN;
    b.overlapCount = kN / 2;
    b.hop = kN / 2;
    b.order = kOrder;
    b.rate = kFs;
    b.window = rig.weights.data();
    b.weight = rig.weights.data();
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(rig.channel[0].begin(), rig.channel[0].begin() + kN, block.begin());
        std::copy(rig.channel[1].begin(), rig.channel[1].begin() + kN, block.begin() + kStride);
        state.ResumeTiming();
        runFmPath(*rig.clipper, b, rig.work, block.data(), rig.lane.get());
        benchmark::DoNotOptimize(block[100]);
    }
    const double seconds = static_cast<double>(state.iterations()) * b.hop / kFs;
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
}

// One block of the lane clipper's composite route on loud noise: the two
// clip stages and the composite entries (the RF mask on: the lane encoder's
// carriers with the RF limiter), channel 1's stage and the composite's
// split steps on the lane's worker (argument 1) or all of it on the calling
// thread (0). "x_realtime" against the block's hop of 2,048 samples at
// 48 kHz.
void BM_CompositeRoute(benchmark::State& state)
{
    const bool worker = state.range(0) != 0;
    CompositeRig rig;
    ProcessorSettings* settings = ProcessorSettings::create();
    settings->setDefaults();
    ProcessingChain* chain = createProcessingChain(nullptr, false, settings, nullptr);
    ChainInstance* lane = chain ? chain->instance(0) : nullptr;
    auto* part = lane && lane->clipper40
                     ? dynamic_cast<CompositeClipperStage*>(lane->clipper40->compositePart())
                     : nullptr;
    if (!part || !lane->laneEncoder) {
        state.SkipWithError("chain construction failed");
        if (chain) destroyProcessingChain(chain);
        ProcessorSettings::destroy(settings);
        return;
    }
    AdvancedClipper& clipper = *lane->clipper40;
    ClipperOptions options = clipper.options();
    options.parallelStages = worker ? 1 : 0;
    options.compositeRequest = true;
    options.encoder = lane->laneEncoder.get();
    clipper.setOptions(options);
    part->setSplitWithWorker(worker);
    CarrierSettings carriers;
    carriers.stereo = carriers.rds = carriers.fmEnabled = carriers.rfLimiter = true;
    carriers.processingHop = kN / 2;
    carriers.processingRate = kFs;
    for (int k = 0; k < 2; ++k)
        rig.shared->synthesizeCarriers(*rig.generator, carriers, rig.frame, *lane->laneEncoder);
    if (!(lane->laneEncoder->sampleRate() > 0.0f)) lane->laneEncoder->setSampleRate(4.0f * kFs);

    constexpr int32_t kStride = AdvancedClipper::kStride;
    std::vector<float> window(kN);
    for (int32_t i = 0; i < kN; ++i) {
        const double w = std::sin(M_PI * (i + 0.5) / kN);
        window[i] = static_cast<float>(w * w);
    }
    std::vector<float> in(2 * kStride + 64, 0.0f);
    std::vector<float> out(2 * kStride + 64, 0.0f);
    uint32_t seed = 1;
    for (int32_t c = 0; c < 2; ++c) {
        for (int32_t i = 0; i < kN; ++i) {
            seed = seed * 1664525u + 1013904223u;
            in[c * kStride + i] = 60000.0f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f) * window[i];
        }
    }
    ScratchPool* pool = ScratchPool::create();
    LaneClipperBlock block(*lane, in.data(), out.data(), window.data(), kOrder, kFs, pool);
    const BlockContext& context = block.context;

    for (auto _ : state) {
        pool->reset();
        clipper.process(context);
        benchmark::DoNotOptimize(out[kN / 2]);
    }
    const double seconds = static_cast<double>(state.iterations()) * (kN / 2.0) / kFs;
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    ScratchPool::destroy(pool);
    destroyProcessingChain(chain);
    ProcessorSettings::destroy(settings);
}

}  // namespace

BENCHMARK(BM_CompositeClipPassWithMask)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompositeClipPassAsymmetry)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompositeFmPath)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompositeRouteClipPass)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompositeRoute)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace velorin
