// The four walkers over the whole tree, and one model update of a built
// application (greying, store with its closing steps, visibility).
#include <benchmark/benchmark.h>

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
