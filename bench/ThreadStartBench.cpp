// A thread's start as its creators see it: start() and then setPriority(),
// which waits for the new thread to register its kernel id, then stop().
// The wall time per start is the delay every lane, the collect thread and
// the background threads add to a run's start.
#include <benchmark/benchmark.h>

#include <sched.h>

#include "core/ThreadControl.h"
#include "core/VN_Thread.h"

namespace velorin {

namespace {

void BM_ThreadStartRegistered(benchmark::State& state)
{
    VN_Thread thread(
        0, "StartBench", [] {}, false, true, state.range(0) == 0);
    for (auto _ : state) {
        thread.start();
        thread.setPriority(packedPriority(SCHED_OTHER, 20));
        thread.stop();
    }
}
BENCHMARK(BM_ThreadStartRegistered)->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace velorin
