// The final limiter with its output meter on, as the chain runs it: one
// block of the lane's framing a step, both channels.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "BenchLane.h"
#include "core/AlignedAlloc.h"
#include "dsp/BlockContract.h"
#include "modules/stages/FinalLimiter.h"

namespace velorin {

namespace {

void BM_FinalLimiterMetered(benchmark::State& state)
{
    bench::BenchLane lane;
    FinalLimiterSettings settings;
    settings.enabled = 1;
    settings.preLimit = 1;
    settings.preAmp = 3.0f;
    AlignedPtr<FinalLimiter> limiter = makeAligned<FinalLimiter>(&settings);
    limiter->setBlockOptions(true, false, false);
    uint8_t toggle = 0;
    lane.run(state,
             [&](float* block) { limiter->process(blockOf(block, 2, lane.layout, &lane.work, &toggle)); });
}
BENCHMARK(BM_FinalLimiterMetered);

}  // namespace

}  // namespace velorin
