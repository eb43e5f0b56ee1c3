// How the lanes scale: the frame path with a stand-in stage that costs a
// fixed amount of processor time per block (so that one lane alone runs
// slower than four times real time), fed in blocks by the block entry.
// Run under `taskset -c 0-N` to see the lanes by cores; "x_realtime" is the
// speed against real time at 44.1 kHz.
#include <benchmark/benchmark.h>

#include <ctime>

#include "FramePathBench.h"
#include "engine/FrameWork.h"
#include "engine/ProcessingThread.h"

namespace velorin {

namespace {

// 20 ms of the lane's own processor time per block: 2,048 new frames at
// 44.1 kHz are 46 ms of audio, so one lane stays near 2.3 x real time.
constexpr double kStageSeconds = 0.020;

double threadSeconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void fixedCostStage(ProcessingThread*, int32_t point)
{
    if (point != 2) return;
    const double end = threadSeconds() + kStageSeconds;
    volatile double sink = 0.0;
    while (threadSeconds() < end) sink = sink + 1.0;
}

void BM_LanesWithFixedCostStage(benchmark::State& state)
{
    ProcessingThread::blockProbe.store(fixedCostStage);
    runFramePath(state, unityGeometry(), nullptr, true);
    ProcessingThread::blockProbe.store(nullptr);
}

}  // namespace

BENCHMARK(BM_LanesWithFixedCostStage)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(7)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace velorin
