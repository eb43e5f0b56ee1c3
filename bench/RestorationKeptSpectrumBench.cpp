// The dequantizer on a frame the lane's declipper handed on unchanged, with
// the declipper's kept input spectrum (offer:1) and transforming the frame
// itself (offer:0): one stereo frame of 4,096 samples, the declipper run
// once before the timing, the dequantizer at 8 input bits, both channels
// on this thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/AlignedAlloc.h"
#include "core/CpuFeatures.h"
#include "modules/restoration/Declipper.h"
#include "modules/restoration/Dequantizer.h"
#include "tests/modules/RepairTestSupport.h"

namespace velorin {

namespace {

constexpr int kOrder = 12;
constexpr int kLength = 4096;
constexpr int kStride = 4224;

void BM_DequantizerKeptSpectrum(benchmark::State& state)
{
    detectCpu();
    LaneFraming lane(kOrder);
    // Two tones and noise some 30 dB below full scale, carrying the frame
    // window.
    std::vector<float> frame(2 * kStride + 64, 0.0f);
    unsigned seed = 7;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kLength; ++i) {
            const double t = static_cast<double>(i) / 44100.0;
            seed = seed * 1664525u + 1013904223u;
            const double v = 8000.0 * std::sin(6.2831853 * (110.0 + 30.0 * c) * t) +
                             5000.0 * std::sin(6.2831853 * 233.1 * t) +
                             1500.0 * (static_cast<double>(seed >> 8) / 8388608.0 - 1.0);
            frame[c * kStride + i] = static_cast<float>(v / 20.0) * lane.tables->synthesisWindow[i];
        }
    DeclipperSettings clip;
    clip.enabled = 1;
    AlignedPtr<Declipper> chainEngine = Declipper::create(&clip, 10);
    AlignedPtr<Declipper> laneEngine = Declipper::create(&clip, 11);
    AlignedPtr<DeclipperStage> chainStage = DeclipperStage::create(chainEngine.get());
    AlignedPtr<DeclipperStage> laneStage = DeclipperStage::create(laneEngine.get());
    if (chainStage->analyse(lane.context(frame.data(), 2), *laneStage)) {
        laneStage->restore();
        chainStage->finish(*laneStage);
    }
    if (!laneEngine->inputSpectrumOf(0, kOrder, frame.data()) ||
        !laneEngine->inputSpectrumOf(1, kOrder, frame.data() + kStride)) {
        state.SkipWithError("the declipper changed the frame");
        return;
    }
    DequantizerSettings settings;
    settings.enabled = 1;
    settings.inputBits = 8.0f;
    AlignedPtr<Dequantizer> engine = Dequantizer::create(&settings, 50);
    AlignedPtr<DequantizerStage> stage = makeAligned<DequantizerStage>(engine.get());
    std::vector<float> subBlocks(2 * kStride);
    std::vector<float> block(frame.size());
    const bool offer = state.range(0) != 0;
    for (auto _ : state) {
        std::copy(frame.begin(), frame.end(), block.begin());
        BlockContext c = lane.context(block.data(), 2);
        c.scratch = subBlocks.data();
        stage->takeSpectraFrom(offer ? laneEngine.get() : nullptr);
        stage->process(c);
        benchmark::DoNotOptimize(block[100]);
    }
}
BENCHMARK(BM_DequantizerKeptSpectrum)->ArgName("offer")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace velorin
