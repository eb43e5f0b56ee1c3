// The clip-stage benchmarks' set-up: one silent block of n points (sine
// window, half overlap) through a prepared advanced clipper, which prepares
// its first stage for the loops the benchmark then times.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "clipping/AdvancedClipper.h"
#include "core/ScratchPool.h"
#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/FftWorkMemory.h"

namespace velorin {

inline void runSilentClipperBlock(AdvancedClipper& clipper, ScratchPool* pool, FftWorkMemory (&work)[2],
                                  int32_t n, int32_t order)
{
    constexpr int32_t kStride = AdvancedClipper::kStride;
    std::vector<float> window(n);
    for (int32_t i = 0; i < n; ++i) window[i] = std::sin(3.1415927f * (i + 0.5f) / n);
    AnalysisTables tables;
    tables.synthesisWindow = window.data();
    BlockInfo info;
    info.frameLength = n;
    info.overlap = n / 2;
    info.hop = n / 2;
    info.fftOrder = order;
    info.sampleRate = 44100.0f;
    info.tables = &tables;
    info.scratchPool = pool;
    std::vector<float> in(2 * kStride + 64, 0.0f);
    std::vector<float> out(2 * kStride + 64, 0.0f);
    BlockContext context = blockOf(in.data(), 2, info, &work[0], nullptr, out.data());
    context.length = n;
    context.secondWork = &work[1];
    clipper.process(context);
}

// The STFT reference limit of a spectral-only clipper through its process
// call: signal and reference channel-planar, order the block's.
inline void limitStft(AdvancedClipper& clipper, const FftWorkMemory& work, int32_t order, float* frame,
                      float* signal, float b, float c, float d, float* reference, bool exactCeilings,
                      bool harmonicSpread, int32_t channels, bool smallBlockRoundTrip)
{
    BlockInfo info;
    info.fftOrder = order;
    clipper.setReferenceLimit({reference, b, c, d, exactCeilings, harmonicSpread, smallBlockRoundTrip});
    clipper.process(withScratch(blockOf(signal, channels, info, &work), frame));
}

}  // namespace velorin
