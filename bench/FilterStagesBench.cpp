// The input filters, the phase rotators and the FFT band dynamics on the
// lanes' default framing: 44.1 kHz, blocks of N = 4,096 with an overlap of
// 2,048, two channels. One iteration is one block, that is 2,048 new
// samples; "x_realtime" is the speed against real time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "BenchLane.h"
#include "OutputHash.h"
#include "StereoProcessorRig.h"
#include "core/CpuFeatures.h"
#include "core/FftSpecs.h"
#include "core/ScratchPool.h"
#include "dsp/AnalysisTables.h"
#include "dsp/FftWorkMemory.h"
#include "dsp/PhaseRotator.h"
#include "modules/fftdynamics/NoiseGate.h"
#include "modules/fftdynamics/OldMultiband.h"
#include "modules/phase/LowLatencyPhaseRotator.h"
#include "modules/restoration/Bandpass.h"
#include "modules/restoration/FftEqualizer.h"
#include "modules/stereo/ReverbProtection.h"

namespace velorin {

template <>
struct ModuleStateAccess<OldMultiband> {
    static const float* clipMax(const OldMultiband& m) { return &m.clipMax[0][0]; }
};

namespace {

using bench::BenchLane;
using bench::kLength;
using bench::kOverlap;
using bench::kRate;
using bench::kStride;
using bench::StereoProcessorRig;

void BM_HighPassOrder8(benchmark::State& state)
{
    BenchLane lane;
    BandpassSettings settings;
    settings.order = 8;
    std::unique_ptr<Bandpass> m(new Bandpass(&settings));
    m->setCutoff(30.0f);
    lane.run(state, [&](float* b) {
        uint8_t toggle = 0;
        m->process(blockOf(b, 2, lane.layout, nullptr, &toggle));
    });
}

void BM_FftEqualizer(benchmark::State& state)
{
    BenchLane lane;
    std::unique_ptr<EqualizerSettings> settings(new EqualizerSettings());
    settings->setDefaults();
    std::unique_ptr<FftEqualizer> m(new FftEqualizer(settings.get(), 0, 0));
    uint8_t toggle = 0;
    lane.run(state, [&](float* b) { m->process(blockOf(b, 2, lane.layout, &lane.work, &toggle)); });
}

void BM_NoiseGate(benchmark::State& state)
{
    BenchLane lane;
    NoiseGateSettings settings;
    for (int b = 1; b <= 7; ++b) settings.bandThreshold[b] = 40.96f;
    AlignedPtr<NoiseGate> m = NoiseGate::create(&settings);
    lane.run(state, [&](float* b) { m->process(blockOf(b, 2, lane.layout, &lane.work)); });
}

void BM_OldMultiband(benchmark::State& state)
{
    BenchLane lane;
    OldMultibandSettings settings;
    settings.enabled = 1;
    AlignedPtr<OldMultiband> m = OldMultiband::create(&settings);
    lane.run(state, [&](float* b) { m->process(blockOf(b, 2, lane.layout, &lane.work)); });
}

// Not a timing: the old multiband over 60 blocks (the input scaled from
// block to block) under eight settings mixes, hashed (outputs and clip
// peaks). A change that claims to keep the results bit for bit must keep
// "hash".
void BM_OldMultibandOutputHash(benchmark::State& state)
{
    BenchLane lane;
    uint32_t h = kHashStart;
    for (auto _ : state) {
        h = kHashStart;
        for (int32_t mix = 0; mix < 8; ++mix) {
            OldMultibandSettings settings;
            settings.enabled = 1;
            settings.voiceProtection = mix == 2 || mix == 6 ? 3.0f : 1.0f;
            settings.lockBands12 = mix == 2 ? 0.5f : 0.0f;
            settings.totalSoftLimit = mix == 3 ? 0.5f : 1.0f;
            settings.steepnessProtection = mix != 4;
            settings.clippingEnabled = mix != 4;
            settings.flatResponse = mix != 4 && mix != 7;
            settings.postFilter = mix == 5;
            settings.equalizerEnabled = settings.equalizeAfter = mix == 5;
            for (int32_t b = 1; b <= 10; ++b)
                settings.equalizerPosition[b] = 0.7f + 0.05f * static_cast<float>(b);
            settings.stereoNotBelowOriginal = mix != 6;
            settings.lowpassEnabled = mix == 7;
            settings.lowpassFrequency = 8000.0f;
            AlignedPtr<OldMultiband> m = OldMultiband::create(&settings);
            m->setStereoBoost(mix == 1 || mix == 6);
            for (int32_t k = 0; k < 60; ++k) {
                const float scale = 0.5f + 0.4f * static_cast<float>(k % 7);
                for (size_t i = 0; i < lane.block.size(); ++i) lane.block[i] = lane.input[i] * scale;
                lane.pool->reset();
                BlockContext c = blockOf(lane.block.data(), 2, lane.layout, &lane.work);
                m->setDifference(mix == 3);
                m->process(c);
                h = hashFloats(h, lane.block.data(), 2 * kStride);
                h = hashFloats(h, ModuleStateAccess<OldMultiband>::clipMax(*m), 2 * OldMultiband::kSlots);
            }
        }
    }
    state.counters["hash"] = static_cast<double>(h);
}

// Not a timing: the other two users of the band split, the noise gate (its
// band thresholds high enough to gate) and the reverb protection's Stereo
// Boost, over 60 blocks each (the input scaled from block to block),
// hashed. A change that claims to keep the results bit for bit must keep
// "hash".
void BM_BandSplitUsersOutputHash(benchmark::State& state)
{
    BenchLane lane;
    uint32_t h = kHashStart;
    for (auto _ : state) {
        h = kHashStart;
        NoiseGateSettings gateSettings;
        for (int b = 1; b <= 7; ++b) gateSettings.bandThreshold[b] = 40.96f;
        AlignedPtr<NoiseGate> gate = NoiseGate::create(&gateSettings);
        ReverbProtectionSettings protection;
        protection.enabled = 1;
        OldMultibandSettings multiband;
        multiband.enabled = 1;
        std::unique_ptr<ReverbProtection> boost(new ReverbProtection(&protection));
        boost->prepare(chainBlockSpec());
        for (int32_t k = 0; k < 120; ++k) {
            const float scale = 0.05f + 0.4f * static_cast<float>(k % 7);
            for (size_t i = 0; i < lane.block.size(); ++i) lane.block[i] = lane.input[i] * scale;
            lane.pool->reset();
            if (k < 60) {
                gate->process(blockOf(lane.block.data(), 2, lane.layout, &lane.work));
            } else {
                boost->refreshFrom(multiband);
                boost->process(blockOf(lane.block.data(), 2, lane.layout, &lane.work));
            }
            h = hashFloats(h, lane.block.data(), 2 * kStride);
        }
    }
    state.counters["hash"] = static_cast<double>(h);
}

// Stage ST with everything on: the repair processor's whole path, the
// stereo boost core with the reverb protection and the stereo image
// processor.
void BM_StereoStage(benchmark::State& state)
{
    BenchLane lane;
    StereoProcessorRig repair;
    StereoProcessorRig image;
    repair.settings.enabled = image.settings.enabled = 1;
    repair.settings.maxAngle = 0.6666667f;
    repair.settings.centerAngle = 0.7777778f;
    repair.settings.phaseLimitEnabled = 1;
    repair.settings.azimuthEnabled = 1;
    image.settings.boostEnabled = 1;
    image.settings.phaseMultiplier = 1.2f;
    image.settings.separationMultiplier = 1.3f;
    repair.make();
    image.make();
    ReverbProtectionSettings protection;
    protection.enabled = 1;
    OldMultibandSettings multiband;
    std::unique_ptr<ReverbProtection> boost(new ReverbProtection(&protection));
    boost->prepare(chainBlockSpec());
    uint8_t toggle = 0;
    lane.run(state, [&](float* b) {
        repair.process(lane, b, &toggle);
        boost->refreshFrom(multiband);
        boost->process(blockOf(b, 2, lane.layout, &lane.work));
        image.process(lane, b, &toggle);
    });
}

void BM_LowLatencyPhaseRotator(benchmark::State& state)
{
    BenchLane lane;
    PhaseRotatorSettings rotation;
    LowLatencyPhaseRotatorSettings settings;
    std::unique_ptr<PhaseRotator> rotator(new PhaseRotator(&rotation));
    rotator->prepare(chainBlockSpec());
    std::unique_ptr<LowLatencyPhaseRotator> m(new LowLatencyPhaseRotator(&settings));
    uint8_t toggle = 0;
    lane.run(state, [&](float* b) {
        m->follow(rotator.get());
        m->process(blockOf(b, 2, lane.layout, &lane.work, &toggle));
    });
}

void BM_PhaseRotator(benchmark::State& state)
{
    BenchLane lane;
    PhaseRotatorSettings settings;
    std::unique_ptr<PhaseRotator> m(new PhaseRotator(&settings));
    m->prepare(chainBlockSpec());
    m->setSampleRate(kRate);
    uint8_t toggle = 0;
    lane.run(state, [&](float* b) {
        m->setOrder(12);
        m->updatePhaseTable();
        m->process(blockOf(b, 2, lane.layout, &lane.work, &toggle));
    });
}

}  // namespace

BENCHMARK(BM_HighPassOrder8);
BENCHMARK(BM_FftEqualizer);
BENCHMARK(BM_NoiseGate);
BENCHMARK(BM_OldMultiband);
BENCHMARK(BM_OldMultibandOutputHash)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BandSplitUsersOutputHash)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StereoStage);
BENCHMARK(BM_LowLatencyPhaseRotator);
BENCHMARK(BM_PhaseRotator);

}  // namespace velorin
