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
        case Walker::Load: walkers.setParametersFromSettings(); break;  // ends with visibility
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
    // One section alone (Count: the repair and bass, highs and clipping
    // sections).
    WalkSection only = WalkSection::Count;
};

void clockSections(void* user, Walker, int32_t, const Parameter&, const RowPosition&, WalkSection section)
{
    auto* clock = static_cast<SectionClock*>(user);
    if (section == clock->last) return;
    const auto now = std::chrono::steady_clock::now();
    const bool timed = clock->only == WalkSection::Count
                           ? clock->last == WalkSection::Repair || clock->last == WalkSection::BassHighs
                           : clock->last == clock->only;
    if (timed) clock->seconds += std::chrono::duration<double>(now - clock->since).count();
    clock->last = section;
    clock->since = now;
}

// The time of the sections a clock times in one visibility or greying walk:
// the audio sections (Only = Count) or one section.
template <Walker W, WalkSection Only>
void BM_SectionTime(benchmark::State& state)
{
    BuiltTree tree;
    ParameterWalkers walkers(*tree.parSet);
    SectionClock clock;
    clock.only = Only;
    walkers.observer = clockSections;
    walkers.observerUser = &clock;
    for (auto _ : state) {
        clock.last = WalkSection::Count;
        if (W == Walker::Visibility)
            walkers.updateVisibility();
        else
            walkers.updateGreying(false);
    }
    const bool audio = Only == WalkSection::Count;
    state.counters[audio ? "audio_us" : "processing_us"] = benchmark::Counter(
        clock.seconds * 1e6 / static_cast<double>(state.iterations()));
    state.SetLabel(audio ? "audio sections target < 200 us" : "processing section target < 500 us");
}
BENCHMARK(BM_SectionTime<Walker::Visibility, WalkSection::Count>)
    ->Name("BM_AudioSectionsVisibility")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SectionTime<Walker::Greying, WalkSection::Count>)
    ->Name("BM_AudioSectionsGreying")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SectionTime<Walker::Visibility, WalkSection::Processing>)
    ->Name("BM_ProcessingSectionVisibility")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SectionTime<Walker::Greying, WalkSection::Processing>)
    ->Name("BM_ProcessingSectionGreying")
    ->Unit(benchmark::kMicrosecond);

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
