// The benchmarks plan their FFTs the way the console program does: measured
// plans, taken from (or, on the first run, stored into) the program's wisdom
// file of this machine. With estimated plans the transforms run up to twice
// as slow as in the program. VELORIN_BENCH_ESTIMATED=1 keeps the estimated
// plans (the unit tests' plans).
#include <cstdio>
#include <cstdlib>

#include "app/FftPlanStore.h"

namespace velorin {

namespace {

struct BenchFftPlans {
    FftPlanStore store;
    bool active = false;
    BenchFftPlans()
    {
        const char* estimated = std::getenv("VELORIN_BENCH_ESTIMATED");
        if (estimated != nullptr && estimated[0] != '\0' && estimated[0] != '0') return;
        store.open(stderr);
        active = true;
    }
    ~BenchFftPlans()
    {
        if (active) store.close(stderr);
    }
};

// Set up before main, so before any benchmark creates the shared specs.
const BenchFftPlans plans;

}  // namespace

}  // namespace velorin
