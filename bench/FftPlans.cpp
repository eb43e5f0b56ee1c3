// The benchmarks plan their FFTs measured: taken from (or, on the first run,
// stored into) the wisdom file of this machine in the user's cache folder.
// VELORIN_BENCH_ESTIMATED=1 keeps the program's and the unit tests' plans
// (the kit's fixed plans, else FFTW's estimate), with which the output-hash
// benchmarks give the program's bits.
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
