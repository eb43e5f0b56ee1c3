// The four walkers over the whole tree, and one model update of a built
// application (greying, store with its closing steps, visibility).
#include <benchmark/benchmark.h>

#include <chrono>

#include "../tests/pages/TreeTestSupport.h"
#include "app/Application.h"
#include "app/StaticSetup.h"
#include "model/Model.h"
#include "walkers/ParameterWalkers.h"

namespace velorin {

namespace {

template <Walker W>
void BM_Walker(benchmark::State& state)
{
    BuiltTree tree;
    ParameterWalkers walkers(*tree.parSet);
    for (auto _ : state) {
        switch (W) {
        case Walker::Load: walkers.setParametersFromSettings(); break;   // ends with visibility
        case Walker::Store: walkers.storeParametersInSettings(); break;
        case Walker::Visibility: walkers.updateVisibility(); break;
        case Walker::Greying: walkers.updateGreying(false); break;
        }
    }
    state.SetLabel(W == Walker::Visibility ? "target < 1 ms" : "");
}
BENCHMARK(BM_Walker<Walker::Load>)->Name("BM_WalkerLoadThenVisibility")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Walker<Walker::Store>)->Name("BM_WalkerStore")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Walker<Walker::Visibility>)->Name("BM_WalkerVisibility")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Walker<Walker::Greying>)->Name("BM_WalkerGreying")->Unit(benchmark::kMicrosecond);

// The share of the repair and the bass, highs and clipping sections in one
// walk: the time from the first parameter of each to the first parameter
// after it, taken when the observer sees the section change.
struct SectionClock {
    WalkSection last = WalkSection::Count;
    std::chrono::steady_clock::time_point since;
    double seconds = 0.0;
};

void clockSections(void* user, Walker, int32_t, const Parameter&, const RowPosition&, WalkSection section)
{
    auto* clock = static_cast<SectionClock*>(user);
    if (section == clock->last) return;
    const auto now = std::chrono::steady_clock::now();
    if (clock->last == WalkSection::Repair || clock->last == WalkSection::BassHighs)
        clock->seconds += std::chrono::duration<double>(now - clock->since).count();
    clock->last = section;
    clock->since = now;
}

template <Walker W>
void BM_AudioSections(benchmark::State& state)
{
    BuiltTree tree;
    ParameterWalkers walkers(*tree.parSet);
    SectionClock clock;
    walkers.observer = clockSections;
    walkers.observerUser = &clock;
    for (auto _ : state) {
        clock.last = WalkSection::Count;
        if (W == Walker::Visibility) walkers.updateVisibility();
        else walkers.updateGreying(false);
    }
    state.counters["audio_us"] =
        benchmark::Counter(clock.seconds * 1e6 / static_cast<double>(state.iterations()));
    state.SetLabel("audio sections target < 200 us");
}
BENCHMARK(BM_AudioSections<Walker::Visibility>)->Name("BM_AudioSectionsVisibility")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AudioSections<Walker::Greying>)->Name("BM_AudioSectionsGreying")->Unit(benchmark::kMicrosecond);

void BM_ModelUpdate(benchmark::State& state)
{
    initProcessing();
    Model* model = new Model();
    createApplication(model, ApplicationOptions());
    for (auto _ : state) model->updateModel();
    state.SetLabel("target < 3 ms");
    model->stop();
    delete model;
    shutdownProcessing();
}
BENCHMARK(BM_ModelUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace velorin
