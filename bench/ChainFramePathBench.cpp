// The whole frame path with a real chain: an application built in process
// (as the console program builds it), a settings file loaded, and 60 s of
// noise fed through the processor's block entry with state.range(0) lanes
// (0: inline on the caller's thread). "blocks_per_s" counts the lanes'
// blocks (one hop of the I/O block each), "x_realtime" the speed against
// real time at 44.1 kHz. The settings files are copies of the shared bench
// files: broadcast.vnx (the broadcast chain) and everything.vnx (every
// module switched on).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/Processor.h"
#include "app/StaticSetup.h"
#include "engine/FrameWork.h"
#include "engine/ProcessorTeardown.h"
#include "model/Model.h"
#include "model/ModelServices.h"
#include "model/ParSet.h"
#include "model/SettingsFileIo.h"

namespace velorin {

namespace {

constexpr float kRate = 44100.0f;
constexpr int32_t kPiece = 1024;                     // frames per processFrames call
constexpr int64_t kFramesPerIteration = 10 * 44100;  // 10 s of audio

class ChainApplication {
public:
    ChainApplication(const char* settingsName, int32_t lanes)
    {
        char folder[] = "/tmp/velorin-bench-XXXXXX";
        if (mkdtemp(folder) != nullptr) home_ = folder;
        initProcessing(true);
        model_ = new Model();
        ApplicationOptions options;
        options.homeOverride = home_.empty() ? nullptr : home_.c_str();
        options.fileProcessors = lanes > 0 ? lanes : 1;
        createApplication(model_, options);
        p_ = model_->processor();
        if (p_ == nullptr || p_->framework == nullptr) return;
        const std::string path = std::string(VELORIN_BENCH_DATA) + "/" + settingsName;
        if (loadProcessorSettings(model_, path.c_str(), 0, true) != 1) return;
        if (ParSet* parSet = model_->parSet()) model_->services().setParametersFromSettings(*parSet);
        p_->stagedLaneCount[0] = lanes;
        p_->appliedLaneCount[0] = lanes;
        p_->updateRequest = 1;
        p_->framework->useNormalPriorities();
        p_->framework->displayReaders = DisplayReaders::None;
        ready_ = true;
    }
    ~ChainApplication()
    {
        if (p_ && p_->framework) stopFramePath(p_->framework);
        if (model_) {
            model_->stop();
            delete model_;
        }
        shutdownProcessing();
        if (!home_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(home_, ignored);
        }
    }
    ChainApplication(const ChainApplication&) = delete;
    ChainApplication& operator=(const ChainApplication&) = delete;

    bool ready() const { return ready_; }
    Processor& processor() { return *p_; }

private:
    std::string home_;
    Model* model_ = nullptr;
    Processor* p_ = nullptr;
    bool ready_ = false;
};

void runChain(benchmark::State& state, const char* settingsName)
{
    const int32_t lanes = static_cast<int32_t>(state.range(0));
    ChainApplication app(settingsName, lanes);
    if (!app.ready()) {
        state.SkipWithError("the application or its settings did not load");
        return;
    }
    Processor& p = app.processor();

    // Noise near -14 dBFS with a slow level swing, so that the dynamics
    // stages work rather than idle.
    std::vector<float> input(2 * kFramesPerIteration);
    uint32_t s = 1;
    for (int64_t f = 0; f < kFramesPerIteration; ++f) {
        const float swing = (f / 22050) % 2 == 0 ? 1.0f : 0.3f;
        for (int c = 0; c < 2; ++c) {
            s = s * 1664525u + 1013904223u;
            input[2 * f + c] = swing * 6500.0f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
        }
    }
    std::vector<float> piece(2 * kPiece);
    float sink = 0.0f;
    bool first = true;
    auto feed = [&] {
        for (int64_t f = 0; f < kFramesPerIteration; f += kPiece) {
            std::copy(input.begin() + 2 * f, input.begin() + 2 * (f + kPiece), piece.begin());
            p.processFrames(piece.data(), kPiece, first, kRate);
            first = false;
            sink += piece[0];
        }
    };
    // Every lane exists and the chain has settled its start-up.
    feed();

    for (auto _ : state) {
        feed();
        benchmark::DoNotOptimize(sink);
    }
    const BlockParameters& params = p.framework->blockParams;
    const int32_t hop = params.ioLength - params.ioOverlap;
    const double frames = static_cast<double>(state.iterations()) * static_cast<double>(kFramesPerIteration);
    const double ioFrames = frames * static_cast<double>(params.ioRate) / kRate;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["blocks_per_s"] = benchmark::Counter(hop > 0 ? ioFrames / hop : 0.0,
                                                        benchmark::Counter::kIsRate);
    state.counters["x_realtime"] = benchmark::Counter(frames / kRate, benchmark::Counter::kIsRate);
}

void BM_BroadcastChainFramePath(benchmark::State& state)
{
    runChain(state, "broadcast.vnx");
}

void BM_EveryModuleFramePath(benchmark::State& state)
{
    runChain(state, "everything.vnx");
}

}  // namespace

BENCHMARK(BM_BroadcastChainFramePath)
    ->Arg(1)
    ->Arg(7)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_EveryModuleFramePath)
    ->Arg(1)
    ->Arg(7)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace velorin
