// The frame-path benchmark shared by the benchmarks of the lanes' stages:
// 65,536 frames of noise per iteration through a framework and the
// pass-through chain, state.range(0) lanes; "x_realtime" against the I/O rate.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>

#include "dsp/BlockParameters.h"

namespace velorin {

class FrameWork;
class ProcessingChain;

// The shared FFT specs, made once for the benchmark program.
void prepareFftSpecs();

// I/O and processing at 44.1 kHz (factor 1), 4,096-frame blocks.
BlockParameters unityGeometry();

// What a benchmark sets on the framework and the chain before the frames
// run (the chain has no settings record of its own).
using FramePathSetup = std::function<void(FrameWork& framework, ProcessingChain& chain)>;

// blocks: feed the frames through the block entry (processFrames) in
// pieces of 1,024 frames rather than frame by frame.
void runFramePath(benchmark::State& state, const BlockParameters& params,
                  const FramePathSetup& setup = nullptr, bool blocks = false);

}  // namespace velorin
