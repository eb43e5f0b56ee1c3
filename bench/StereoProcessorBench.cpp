// The FFT stereo processor's whole path (the block analysis and the
// short-time stage) on the lanes' default framing (see BenchLane.h): as the
// brilliance module runs it, and its output hash over settings mixes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "BenchLane.h"
#include "OutputHash.h"
#include "StereoProcessorRig.h"

namespace velorin {

namespace {

using bench::BenchLane;
using bench::kLength;
using bench::kOverlap;
using bench::kRate;
using bench::kStride;
using bench::StereoProcessorRig;

// The brilliance module's record: mode 1, the first channel only; argument
// 1 the fast arithmetic (the module's default), 0 every step exact.
void BM_StereoProcessorBrilliance(benchmark::State& state)
{
    BenchLane lane;
    StereoProcessorRig rig(1, 1);
    FftStereoProcessor& m = rig.make();
    m.setFirstChannelOnly(true);
    m.setFastArithmetic(static_cast<uint8_t>(state.range(0)));
    uint8_t toggle = 0;
    lane.run(state, [&](float* b) { rig.process(lane, b, &toggle); });
}

// Not a timing: the whole path over six settings mixes (the brilliance's
// record fast and exact, a wider image with stereo-only and the wide
// envelope, the azimuth correction with the phase fix, a limited angle with
// the bass centred, a turned and equalised mono-leaning mix), 40 blocks of
// tones and noise each, hashed (both channels and the public meters). A
// change that claims to keep the results bit for bit must keep "hash".
void BM_StereoProcessorOutputHash(benchmark::State& state)
{
    BenchLane lane;
    uint32_t h = kHashStart;
    for (auto _ : state) {
        h = kHashStart;
        for (int32_t mix = 0; mix < 6; ++mix) {
            StereoProcessorRig rig(mix == 0 || mix == 1 ? 1 : mix == 3 ? 2 : mix == 2 ? 0 : 3, 1);
            StereoProcessorSettings& s = rig.settings;
            bool fast = mix != 1;
            bool wide = false;
            bool firstOnly = mix <= 1;
            if (mix == 2) {
                s.separationMultiplier = 1.7f;
                s.phaseMultiplier = 1.3f;
                s.stereoOnly = 0.6f;
                wide = true;
            } else if (mix == 3) {
                s.azimuthEnabled = 1;
                s.azimuthLimit = 40.0f;
                s.azimuthSpeed = 20.0f;
                s.phaseFixEnabled = 1;
                s.phaseFixBadThreshold = 10.0f;
                s.phaseFixTriggerSeconds = 0.2f;
                s.phaseFixStep = 0.1f;
                s.phaseFixGoodThreshold = 0.9f;
                fast = false;
            } else if (mix == 4) {
                s.enabled = 1;
                s.maxAngle = 0.6f;
                s.centerAngle = 0.7f;
                s.centerBass = 1;
                s.centerBassFrequency = 150.0f;
            } else if (mix == 5) {
                s.stereoOnly = -0.4f;
                s.equalizeMagnitudes = 1;
                s.phaseShift = 0.3f;
            }
            FftStereoProcessor& m = rig.make();
            m.setFastArithmetic(fast ? 1 : 0);
            m.setWideEnvelope(wide);
            m.setFirstChannelOnly(firstOnly);
            uint8_t toggle = 0;
            uint32_t noise = 11u + static_cast<uint32_t>(mix);
            const auto fill = [&](int32_t b, float* block) {
                for (int32_t c = 0; c < 2; ++c) {
                    for (int32_t i = 0; i < kLength; ++i) {
                        const double t = static_cast<double>(b * (kLength - kOverlap) + i) / kRate;
                        noise = noise * 1664525u + 1013904223u;
                        const double v = 5000.0 * std::sin(2.0 * M_PI * (180.0 + 13.0 * mix + 20.0 * c) * t) +
                                         (2500.0 + 90.0 * b) *
                                             std::sin(2.0 * M_PI * (2100.0 + 35.0 * b) * t + c) +
                                         1200.0 * (static_cast<double>(noise >> 8) / 8388608.0 - 1.0);
                        block[c * kStride + i] = static_cast<float>(v) * lane.tables->synthesisWindow[i];
                    }
                }
            };
            h = bench::hashBlocks(
                lane, h, 40, fill, [&](float* block) { rig.process(lane, block, &toggle); },
                [&](uint32_t hash) {
                    const float meters[3] = {m.phaseFixAmount(), m.azimuthSlopeLimit(),
                                             m.azimuthShownSlope()};
                    return hashFloats(hash, meters, 3);
                });
        }
    }
    state.counters["hash"] = static_cast<double>(h);
}

}  // namespace

BENCHMARK(BM_StereoProcessorBrilliance)->Arg(1)->Arg(0)->ArgName("fast");
BENCHMARK(BM_StereoProcessorOutputHash)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace velorin
