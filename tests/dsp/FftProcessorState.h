// The FFT processor's private state for the dsp tests (one definition for
// all of them).
#pragma once

#include "dsp/FftProcessor.h"

namespace velorin {

template <>
struct ModuleStateAccess<FftProcessor> {
    static auto& spectrum(FftProcessor& p) { return p.spectrum; }
    static auto& channelBuffers(FftProcessor& p) { return p.channelBuffers; }
    static auto& resampleCache(FftProcessor& p) { return p.resampleCache; }
    static auto& limitedCache(FftProcessor& p) { return p.limitedCache; }
    static auto& previousTail(FftProcessor& p) { return p.previousTail; }
    static auto& outputTail(FftProcessor& p) { return p.outputTail; }
    static auto& lowLatency(FftProcessor& p) { return p.lowLatency; }
    static auto& filteredOutput(FftProcessor& p) { return p.filteredOutput; }
    static auto& blockCount(FftProcessor& p) { return p.blockCount; }
    static auto& blockExtra(FftProcessor& p) { return p.blockExtra; }
    static auto& blockAdvance(FftProcessor& p) { return p.blockAdvance; }
    static auto& blockRingPosition(FftProcessor& p) { return p.blockRingPosition; }
    static auto& blockTail(FftProcessor& p) { return p.blockTail; }
    static void processHop(FftProcessor& p) { p.processHop(); }
};
using FftState = ModuleStateAccess<FftProcessor>;

}  // namespace velorin
