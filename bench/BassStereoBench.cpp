// The bass, highs and room modules on the lanes' default framing (see
// BenchLane.h): one iteration is one block of 2,048 new samples.
#include <benchmark/benchmark.h>

#include <memory>

#include "BenchLane.h"
#include "OutputHash.h"
#include "core/AlignedAlloc.h"
#include "modules/bass/BassBoost.h"
#include "modules/bass/BassExciter.h"
#include "modules/phase/PhaseDelay.h"
#include "modules/restoration/RestorationWideLoops.h"
#include "modules/restoration/TrueBass.h"
#include "modules/stereo/HighsExciter.h"
#include "modules/stereo/StereoDelay.h"
#include "modules/stereo/StereoReverb.h"

namespace velorin {

namespace {

using bench::BenchLane;

// A flat curve: 32 taps, the filter of the default settings.
void BM_PhaseDelayFlat(benchmark::State& state)
{
    BenchLane lane;
    auto settings = std::make_unique<PhaseDelaySettings>();
    settings->curve.setDefaults();
    auto m = makeAligned<PhaseDelay>(settings.get());
    m->prepare(chainBlockSpec());
    uint8_t toggle = 0;
    lane.run(state, [&](float* b) { m->process(blockOf(b, 2, lane.layout, &lane.work, &toggle)); });
}

// The longest filter, 12,288 taps (convolution by FFT of 16,384 points).
void BM_PhaseDelayLongest(benchmark::State& state)
{
    BenchLane lane;
    auto core = makeAligned<PhaseDelayCore>();
    core->prepare(chainBlockSpec());
    float* taps = core->tapStorage();
    for (int32_t j = 0; j < PhaseDelayCore::kMaxTaps; ++j) taps[j] = 1e-4f * static_cast<float>(j % 7);
    core->setTapCounts(0, PhaseDelayCore::kMaxTaps);
    uint8_t toggle = 0;
    core->setDesign(1.0f, false);
    lane.run(state, [&](float* b) { core->process(blockOf(b, 2, lane.layout, &lane.work, &toggle)); });
}

void BM_StereoDelay(benchmark::State& state)
{
    BenchLane lane;
    StereoDelaySettings settings;
    auto m = makeAligned<StereoDelay>(&settings);
    lane.run(state, [&](float* b) { m->process(blockOf(b, 2, lane.layout, &lane.work)); });
}

// A reverb of the default room that computes its whole model in one update.
struct BlockingReverb {
    BlockingReverb()
    {
        eq->setDefaults();
        settings->blocking = 1;
        module = makeAligned<StereoReverb>(settings.get(), eq.get(), 0);
        module->prepare(chainBlockSpec());
    }
    std::unique_ptr<StereoReverbSettings> settings = std::make_unique<StereoReverbSettings>();
    std::unique_ptr<EqualizerSettings> eq = std::make_unique<EqualizerSettings>();
    AlignedPtr<StereoReverb> module;
};

// The reverb once its model is complete: a convolution of 61,439 taps.
void BM_StereoReverbSteady(benchmark::State& state)
{
    BenchLane lane;
    BlockingReverb r;
    uint8_t toggle = 0;
    lane.run(state, [&](float* b) { r.module->process(blockOf(b, 2, lane.layout, &lane.work, &toggle)); });
}

// One whole model of the default room.
void BM_StereoReverbModelRebuild(benchmark::State& state)
{
    BlockingReverb r;
    bool wider = false;
    for (auto _ : state) {
        wider = !wider;
        r.settings->size[0] = wider ? 15.01f : 15.0f;
        r.module->update(44100.0f);
        benchmark::DoNotOptimize(r.module->roomResponse()[100]);
    }
}

void BM_HighsExciter(benchmark::State& state)
{
    BenchLane lane;
    HighsExciterSettings settings;
    auto m = makeAligned<HighsExciter>(&settings);
    uint8_t toggle = 0;
    lane.run(state, [&](float* b) { m->process(blockOf(b, 2, lane.layout, &lane.work, &toggle)); });
}

// Both True Bass bands of one object, each writing its generated bass.
void BM_TrueBass(benchmark::State& state)
{
    BenchLane lane;
    TrueBassSettings settings;
    auto m = makeAligned<TrueBass>(&settings);
    m->prepare(chainBlockSpec());
    std::vector<float> out(2 * 4224);
    uint8_t toggle = 0;
    lane.run(state, [&](float* b) {
        for (int32_t band = 0; band < 2; ++band)
            m->stage(band)->process(blockOf(b, 2, lane.layout, &lane.work, &toggle, out.data()));
    });
}

// The generated part's energy from its spectrum (a block of 4,096 points,
// 2,047 bins summed in bin order in double): the four-bin step where the
// restoration loops' wide forms run (arg 1), the two-bin step (arg 0).
void BM_TrueBassBinEnergies(benchmark::State& state)
{
    const bool before = useWideRestorationLoops(state.range(0) != 0);
    std::vector<float> spectrum(4098);
    unsigned s = 5u;
    for (float& v : spectrum) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<float>(static_cast<int32_t>(s >> 8) - (1 << 23)) / 256.0f;
    }
    double energy = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(spectrum.data());
        energy = TrueBassStage::binEnergies(spectrum.data(), 1, 2048, 1.0);
        benchmark::DoNotOptimize(energy);
    }
    useWideRestorationLoops(before);
}

// Not a timing: both True Bass bands over 60 blocks whose level steps
// (one silent block among them), with half and three-quarter overlap, the
// drop limit on and off and a voice-reduced mix, both channels' generated
// parts hashed. A change that claims to keep the results bit for bit must
// keep "hash".
void BM_TrueBassOutputHash(benchmark::State& state)
{
    uint32_t h = kHashStart;
    for (auto _ : state) {
        h = kHashStart;
        for (int32_t mix = 0; mix < 6; ++mix) {
            BenchLane lane;
            lane.layout.overlap = lane.layout.tailOverlap = mix % 2 ? 3072 : 2048;
            lane.layout.refresh(0);
            TrueBassSettings settings;
            if (mix / 2 == 1) settings.bands[0].dropSteepness = settings.bands[1].dropSteepness = 0.0f;
            if (mix / 2 == 2) settings.bands[1].voiceRumble = 0.4f;
            auto m = makeAligned<TrueBass>(&settings);
            m->prepare(chainBlockSpec());
            std::vector<float> out(2 * 4224);
            uint8_t toggle = 0;
            for (int32_t b = 0; b < 60; ++b) {
                const float level = b == 17 ? 0.0f : 0.3f + 0.25f * static_cast<float>(b % 5);
                for (size_t i = 0; i < lane.block.size(); ++i) lane.block[i] = lane.input[i] * level;
                lane.pool->reset();
                for (int32_t band = 0; band < 2; ++band) {
                    TrueBassStage* stage = m->stage(band);
                    stage->setSpeechReduction(mix / 2 == 2 ? 0.5f : 0.0f);
                    stage->setVoiceLevel(0.02f * static_cast<float>(b % 11));
                    stage->process(
                        blockOf(lane.block.data(), 2, lane.layout, &lane.work, &toggle, out.data()));
                    for (int32_t c = 0; c < 2; ++c) h = hashFloats(h, out.data() + c * 4224, 4096);
                }
            }
        }
    }
    state.counters["hash"] = static_cast<double>(h);
}

// The bass boost on the interleaved copy of the block.
void BM_BassBoost(benchmark::State& state)
{
    BenchLane lane;
    BassBoostSettings settings;
    auto m = makeAligned<BassBoost>(&settings);
    m->prepare(chainBlockSpec());
    std::vector<float> pairs(2 * 4224);
    lane.run(state, [&](float* b) {
        for (int32_t i = 0; i < 4096; ++i) {
            pairs[2 * i] = b[i];
            pairs[2 * i + 1] = b[4224 + i];
        }
        {
            BlockContext c = blockOf(pairs.data(), 2, lane.layout, &lane.work);
            c.interleaved = true;
            m->process(c);
        }
    });
}

// Not a timing: the bass boost over 40 blocks whose level steps (into its
// clip), at order 12 and at order 9 (the mirrored short-block path), with
// unity and partial amounts, the peak preservation off and the legacy
// difference output, hashed. A change that claims to keep the results bit
// for bit must keep "hash".
void BM_BassBoostOutputHash(benchmark::State& state)
{
    uint32_t h = kHashStart;
    for (auto _ : state) {
        h = kHashStart;
        for (int32_t mix = 0; mix < 4; ++mix) {
            BenchLane lane;
            const bool shortBlock = mix >= 2;
            const int32_t v = shortBlock ? 512 : 4096;
            if (shortBlock) {
                lane.layout.frameLength = v;
                lane.layout.overlap = lane.layout.tailOverlap = v / 2;
                lane.layout.fftOrder = 9;
                lane.layout.refresh(0);
            }
            BassBoostSettings settings;
            settings.amount = mix % 2 ? 0.6f : 1.0f;
            if (mix == 1) settings.preserveLouderPeaks = 0;
            if (mix == 3) settings.legacyDifference = 1;
            auto m = makeAligned<BassBoost>(&settings);
            m->prepare(chainBlockSpec());
            std::vector<float> pairs(2 * 4224);
            for (int32_t b = 0; b < 40; ++b) {
                m->setBlockFlag(static_cast<uint8_t>(b % 2));
                const float level = 0.5f + 0.6f * static_cast<float>(b % 6);
                for (int32_t i = 0; i < v; ++i) {
                    pairs[2 * i] = lane.input[i] * level;
                    pairs[2 * i + 1] = lane.input[4224 + i] * level;
                }
                lane.pool->reset();
                BlockContext c = blockOf(pairs.data(), 2, lane.layout, &lane.work);
                c.interleaved = true;
                m->process(c);
                h = hashFloats(h, pairs.data(), static_cast<size_t>(2 * v));
            }
        }
    }
    state.counters["hash"] = static_cast<double>(h);
}

// Bass protection in one step, from the interleaved block into a second one.
void BM_BassProtection(benchmark::State& state)
{
    BenchLane lane;
    BassExciterSettings settings;
    auto m = makeAligned<BassExciter>(&settings);
    m->prepare(chainBlockSpec());
    std::vector<float> pairs(2 * 4224), out(2 * 4224);
    lane.run(state, [&](float* b) {
        for (int32_t i = 0; i < 4096; ++i) {
            pairs[2 * i] = b[i];
            pairs[2 * i + 1] = b[4224 + i];
        }
        m->process(interleavedOf(blockOf(pairs.data(), 2, lane.layout, &lane.work, nullptr, out.data())));
    });
}

}  // namespace

BENCHMARK(BM_TrueBass);
BENCHMARK(BM_TrueBassBinEnergies)->ArgName("wide")->Arg(1)->Arg(0);
BENCHMARK(BM_TrueBassOutputHash)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BassProtection);
BENCHMARK(BM_BassBoost);
BENCHMARK(BM_BassBoostOutputHash)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HighsExciter);
BENCHMARK(BM_StereoReverbSteady);
BENCHMARK(BM_StereoReverbModelRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StereoDelay);
BENCHMARK(BM_PhaseDelayFlat);
BENCHMARK(BM_PhaseDelayLongest);

}  // namespace velorin
