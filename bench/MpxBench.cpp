// The FM multiplex output at 192 kHz: the carrier synthesis of one block on
// its own (pilot, 38 kHz, RDS and, with the argument 1, RDS2), and the frame
// path of one inline lane (I/O at 192 kHz, processing at 48 kHz) with the
// multiplex on (argument 1: carrier synthesis and composite output stage)
// and off (0: the frame path alone), over the pass-through chain; the
// arguments are the lane count and the multiplex switch. The difference of
// the two inline figures is the multiplex's own cost. "x_realtime" is the
// speed against real time at 192 kHz.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "FramePathBench.h"
#include "OutputHash.h"
#include "chain/ProcessingChain.h"
#include "chain/ProcessorSettings.h"
#include "core/AlignedAlloc.h"
#include "core/FftSpecs.h"
#include "core/ScratchPool.h"
#include "dsp/AnalysisTables.h"
#include "dsp/BlockParameters.h"
#include "engine/FrameWork.h"
#include "fm/RdsGenerator.h"
#include "fm/StereoEncoder.h"
#include "tests/fm/StereoEncoderState.h"

namespace velorin {

namespace {

constexpr float kRate = 192000.0f;

// Random bits for the four streams.
class NoiseBits : public RdsBitSource {
public:
    uint8_t nextBit(int32_t, int64_t) override
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<uint8_t>(state >> 31);
    }
    uint32_t state = 1;
};

// The shared and lane encoders, the RDS generator and a 16,384-sample frame
// at 192 kHz for the carrier synthesis, RDS2 on or off.
struct CarrierRig {
    explicit CarrierRig(bool rds2)
    {
        first.allocate(true);
        second.allocate(false);
        laneFirst.allocate(true);
        laneSecond.allocate(false);
        shared = StereoEncoder::create(first, second);
        lane = StereoEncoder::create(laneFirst, laneSecond);
        generator = makeAligned<RdsGenerator>();
        pool = ScratchPool::create();
        frame.scratchPool = pool;
        frame.compactTables = CompactAnalysisTables::create(StereoEncoder::kMaxFrame);
        frame.frameLength = 16384;
        frame.overlap = frame.tailOverlap = 8192;
        frame.fftOrder = 14;
        frame.sampleRate = kRate;
        frame.refresh(0);
        AnalysisTables::rebuild(frame.compactTables, frame, 0);
        generator->setBitSource(&bits);
        generator->setRdsEnabled(true);
        generator->setRate(kRate);
        settings.stereo = settings.rds = settings.fmEnabled = true;
        settings.rds2Enabled = rds2;
        settings.processingHop = 2048;
        settings.processingRate = 48000.0f;
    }
    ~CarrierRig()
    {
        CompactAnalysisTables::destroy(frame.compactTables);
        ScratchPool::destroy(pool);
        shared.reset();
        lane.reset();
        generator.reset();
        for (FftWorkMemory* m : {&first, &second, &laneFirst, &laneSecond}) m->release();
    }
    CarrierRig(const CarrierRig&) = delete;
    CarrierRig& operator=(const CarrierRig&) = delete;

    void synthesize() { shared->synthesizeCarriers(*generator, settings, frame, *lane); }

    FftWorkMemory first, second, laneFirst, laneSecond;
    AlignedPtr<StereoEncoder> shared, lane;
    AlignedPtr<RdsGenerator> generator;
    ScratchPool* pool = nullptr;
    AnalysisTableSpec frame;
    NoiseBits bits;
    CarrierSettings settings;
};

void BM_CarrierSynthesis192k(benchmark::State& state)
{
    prepareFftSpecs();
    CarrierRig rig(state.range(0) != 0);
    for (auto _ : state) {
        rig.synthesize();
        benchmark::DoNotOptimize(EncoderState::pilotRds(*rig.lane)[100]);
    }
    const double samples = static_cast<double>(state.iterations()) * rig.frame.hop;
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    state.counters["x_realtime"] = benchmark::Counter(samples / kRate, benchmark::Counter::kIsRate);
}

// Not a timing: the lane encoder's frame arrays after 120 blocks of carrier
// synthesis at 192 kHz, RDS2 off and on (range 1 of BM_CarrierSynthesis192k
// in turn), the pilot level moved every 16 blocks, hashed. A change that
// claims to keep the results bit for bit must keep "hash".
void BM_CarrierSynthesisOutputHash(benchmark::State& state)
{
    prepareFftSpecs();
    uint32_t h = kHashStart;
    for (auto _ : state) {
        h = kHashStart;
        for (int32_t mix = 0; mix < 2; ++mix) {
            CarrierRig rig(mix != 0);
            const StereoEncoder& lane = *rig.lane;
            const int32_t n = rig.frame.frameLength;
            for (int32_t k = 0; k < 120; ++k) {
                rig.settings.pilotLevel = 8.0f + static_cast<float>((k / 16) % 3);
                rig.synthesize();
                for (const float* a :
                     {EncoderState::subcarrierSin(lane), EncoderState::subcarrierCos(lane),
                      EncoderState::subcarrierSinEdged(lane), EncoderState::subcarrierCosEdged(lane),
                      EncoderState::pilotRds(lane), EncoderState::pilotRdsWindowed(lane),
                      EncoderState::pilotRdsWindowedEdged(lane), EncoderState::rdsMonitor(lane)[0],
                      EncoderState::rdsMonitor(lane)[1], EncoderState::rdsMonitor(lane)[2],
                      EncoderState::rdsMonitor(lane)[3], EncoderState::auxiliary(lane)})
                    h = hashFloats(h, a, n);
                h = hashFloats(h, &EncoderState::clockPhase(lane), 1);
            }
        }
    }
    state.counters["hash"] = static_cast<double>(h);
}

// I/O at 192 kHz, decimated by 4 to 48 kHz, composite factor 4.
BlockParameters geometry192k()
{
    BlockParameters p;
    p.fftOrder = 12;
    p.ioLength = 16384;
    p.ioOverlap = 8192;
    p.decimatedLength = 4096;
    p.decimatedOverlap = 2048;
    p.processingLength = 4096;
    p.processingOverlap = 2048;
    p.ioRate = kRate;
    p.compositeRate = kRate;
    p.decimatedRate = 48000.0f;
    p.processingRate = 48000.0f;
    p.ioFactor = 4;
    p.compositeFactor = 4;
    p.channels = 2;
    return p;
}

void BM_MpxFramePath192k(benchmark::State& state)
{
    prepareFftSpecs();
    const bool mpx = state.range(1) != 0;
    ProcessorSettings* settings = ProcessorSettings::create();
    FftWorkMemory first, second;
    first.allocate(true);
    second.allocate(false);
    AlignedPtr<StereoEncoder> encoder = StereoEncoder::create(first, second);
    AlignedPtr<RdsGenerator> generator = makeAligned<RdsGenerator>();
    NoiseBits bits;
    if (!settings || !encoder || !generator) {
        state.SkipWithError("no encoder");
        return;
    }
    settings->setDefaults();
    runFramePath(state, geometry192k(), [&](FrameWork& framework, ProcessingChain& chain) {
        framework.settings = settings;
        framework.encoder = encoder.get();
        framework.rdsGenerator = generator.get();
        if (!mpx) return;
        FmOutputSettings& fm = settings->fm;
        fm.enabled = fm.stereoEncoder = fm.rdsEncoder = fm.rds2Encoder = 1;
        fm.preemphasisOn = 0;
        generator->setBitSource(&bits);
        generator->setRdsEnabled(true);
        generator->setStereo(true);
        generator->setRate(kRate);
        FrameSwitches& sw = framework.switches;
        sw.compositeGeneration = sw.compositeFlag = sw.stereo = sw.rds = true;
        sw.compositeGain = 1.0f;
        chain.snapshot.compositeDecimated = 1;
    });
    encoder.reset();
    first.release();
    second.release();
    ProcessorSettings::destroy(settings);
}

}  // namespace

BENCHMARK(BM_CarrierSynthesis192k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CarrierSynthesisOutputHash)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MpxFramePath192k)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace velorin
