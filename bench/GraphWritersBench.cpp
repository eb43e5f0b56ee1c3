// The graph displays' stream writers, one request each at 1,024 x 256 with
// full rings: the equaliser curve with its two spectrum blocks (two
// 8,192-point transforms), the MPX spectrum, the band display (nine bands,
// two spectrum blocks) and the spectrogram at 1,024 x 512. Aim: under 5 ms.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "../tests/model/TestTree.h"
#include "core/FftSpecs.h"
#include "dsp/DisplayRing.h"
#include "dsp/GraphWorkspace.h"
#include "dynamics/MultibandDynamics.h"
#include "model/ParameterIds.h"
#include "modules/spectral/SpectrumHistoryRing.h"
#include "params/GuiStream.h"
#include "params/PGraphDisplays.h"
#include "params/PObjectDisplays.h"
#include "params/ValueScale.h"

namespace velorin {

namespace {

void specsOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { initFftSpecs(); });
}

std::unique_ptr<DisplayRing> fullRing(float rate)
{
    auto ring = std::unique_ptr<DisplayRing>(new DisplayRing(nullptr, 192000, 1, false));
    ring->setRate(rate);
    std::vector<float> samples(40000);
    unsigned s = 12345u;
    for (float& x : samples) {
        s = s * 1664525u + 1013904223u;
        x = 20000.0f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
    ring->write(samples.data(), static_cast<int32_t>(samples.size()), 0);
    ring->publish(0);
    ring->fetch(0, 0.0f);
    return ring;
}

struct Request {
    std::vector<uint16_t> words = std::vector<uint16_t>(1 << 20);
    CanvasSet canvases{1};
    GuiStream stream;
    Request(int width, int height)
    {
        canvases.canvases[0] = {.index = 0, .flag = 1, .width = width, .height = height};
    }
    GuiStream& fresh()
    {
        stream = GuiStream{};
        stream.words = words.data();
        stream.capacity = words.size();
        stream.fullRefresh = 1;
        stream.canvases = &canvases;
        return stream;
    }
};

void BM_CurveWriter(benchmark::State& state)
{
    specsOnce();
    auto a = fullRing(48000.0f);
    auto b = fullRing(48000.0f);
    TestTree tree;
    LabelRecord section{};
    LabelRecord label{};
    makeLabelRecord(section, "Common", nullptr);
    makeLabelRecord(label, "PEQ", nullptr);
    PPeq curve(&tree, 0x800000008ull, PARAM_equalizer_peq, 0, nullptr, a.get(), b.get(), "EqPeq", &section,
               &label, "PEQ");
    ParametricEq record;
    for (int i = 0; i < kPeqPoints; ++i) record.setCurvePoint(i, 6.0f * std::sin(i * 0.05f));
    curve.setAllValues(&record);
    curve.updateResponse(0, true);
    curve.shownInView[0] = 1;
    Request request(1024, 256);
    sharedGraphWorkspace();
    for (auto _ : state) {
        curve.writeGuiUpdate(request.fresh());
        benchmark::DoNotOptimize(request.words.data());
    }
    state.SetLabel("two spectrum blocks, curve and response at 1024 x 256; aim < 5 ms");
}
BENCHMARK(BM_CurveWriter)->Unit(benchmark::kMillisecond);

void BM_MpxWriter(benchmark::State& state)
{
    specsOnce();
    auto ring = fullRing(192000.0f);
    TestTree tree;
    PMpx mpx(&tree, 0x1000000010ull, OUTPUT_FM_MPX, ring.get(), 62000, 1);
    mpx.shownInView[0] = 1;
    Request request(1024, 256);
    sharedGraphWorkspace();
    for (auto _ : state) {
        mpx.writeGuiUpdate(request.fresh());
        benchmark::DoNotOptimize(request.words.data());
    }
    state.SetLabel("8192-point spectrum at 1024 x 256; aim < 5 ms");
}
BENCHMARK(BM_MpxWriter)->Unit(benchmark::kMillisecond);

void BM_BandWriter(benchmark::State& state)
{
    specsOnce();
    auto settings = std::make_unique<MultibandSettings>();
    settings->init(1, 1, MultibandSettings::kCompressorBands, 0, 0, 0, 0, 0);
    settings->engineKind = 1;
    settings->bandCount = 9;
    auto module = makeMultibandDynamics(settings.get(), 30, false, false);
    FftWorkMemory work[2];
    for (FftWorkMemory& w : work) w.allocate(false);
    BlockInfo info;
    info.frameLength = 4096;
    info.overlap = 1024;
    info.fftOrder = 12;
    info.sampleRate = 48000.0f;
    std::vector<float> block(2 * MultibandDynamics::kRow, 0.0f);
    module->process(blockOf(block.data(), 2, info, work));
    auto a = fullRing(48000.0f);
    auto b = fullRing(48000.0f);
    TestTree tree;
    PMbBands graph(&tree, 0x800000008ull, ID_MULTIBAND3_GRAPH, settings.get(), module.get(), a.get(),
                   b.get());
    graph.shownInView[0] = 1;
    graph.pollSource();
    Request request(1024, 256);
    sharedGraphWorkspace();
    for (auto _ : state) {
        graph.markAllChanged(1);
        graph.writeGuiUpdate(request.fresh());
        benchmark::DoNotOptimize(request.words.data());
    }
    state.SetLabel("nine bands and two spectrum blocks at 1024 x 256; aim < 5 ms");
    for (FftWorkMemory& w : work) w.release();
}
BENCHMARK(BM_BandWriter)->Unit(benchmark::kMillisecond);

void BM_SpectrogramWriter(benchmark::State& state)
{
    auto ring = std::make_unique<SpectrumHistoryRing>();
    ring->reset();
    for (int f = 0; f < SpectrumHistoryRing::kFrames; ++f) {
        float* frame = ring->frame(0, f);
        for (int i = 0; i <= 512; ++i) frame[i] = static_cast<float>((f * 7 + i * 13) % 1000);
        frame[kMagnitudeFrameCount] = 512.0f;
        ring->maxima[0][f] = 1000.0f;
    }
    ring->advance(1000);
    ring->advance(10);
    TestTree tree;
    PSpectrum spectrum(&tree, 0x800000008ull, INPUT_BIYF, ring.get(), 0);
    spectrum.shownInView[0] = 1;
    spectrum.pollSource();
    Request request(1024, 512);
    for (auto _ : state) {
        spectrum.writeGuiUpdate(request.fresh());
        benchmark::DoNotOptimize(request.words.data());
    }
    state.SetLabel("1024 columns of 512 rows; aim < 5 ms");
}
BENCHMARK(BM_SpectrogramWriter)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace velorin
