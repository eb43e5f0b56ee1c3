#pragma once
// One lane-clipper call of the clipper benchmarks: a frame of `length`
// samples at half overlap, `window` as the clip stage's envelope, the lane's
// two FFT work records and its channel worker.
#include <cstdint>

#include "chain/ChainInstance.h"
#include "core/ScratchPool.h"
#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"

namespace velorin {

struct LaneClipperBlock {
    AnalysisTables tables;
    BlockInfo info;
    BlockContext context;

    LaneClipperBlock(ChainInstance& lane, float* in, float* out, float* window, int32_t order, float rate,
                     ScratchPool* pool)
    {
        tables.synthesisWindow = window;
        info.frameLength = 1 << order;
        info.overlap = info.frameLength / 2;
        info.hop = info.frameLength / 2;
        info.fftOrder = order;
        info.sampleRate = rate;
        info.tables = &tables;
        context = blockOf(in, 2, info, &lane.fftWork, nullptr, out);
        context.pool = pool;
        context.secondWork = &lane.fftWork2;
        context.worker = &lane.jobs[1];
    }
    // The context points at the members.
    LaneClipperBlock(const LaneClipperBlock&) = delete;
    LaneClipperBlock& operator=(const LaneClipperBlock&) = delete;
};

}  // namespace velorin
