// What the framework's overlap-add will put out at a position of the block,
// estimated from the block itself and a running tail of the blocks before
// it. The block arrives multiplied by the analysis window U; the output is
// the overlap-add of the processed blocks times the synthesis window Z.
//
// - Light framing (overlap O at most half the block): below O the estimate
//   is Z x the sample plus what the previous block left in the tail there;
//   from O on it is the sample divided by U (the regularised inverse C),
//   and Z x the sample goes into the tail for the next block.
// - Heavy framing (more than two blocks overlap): the tail is the running
//   overlap-add of Z x the samples, scaled by the overlap normaliser N.
//
// Positions must be visited in ascending order, once per block.
#pragma once

#include <algorithm>
#include <cstdint>

#include "dsp/AnalysisTables.h"

namespace velorin {

struct OverlapEstimate {
    const float* z = nullptr;  // synthesis window
    const float* c = nullptr;  // regularised inverse of the analysis window
    const float* n = nullptr;  // overlap normaliser
    int32_t overlap = 0;
    int32_t hop = 0;
    int32_t carried = 0;  // heavy framing: positions that take the tail along
    bool heavy = false;

    // The lane's tables of the block; without tables the estimate is the
    // sample itself.
    static OverlapEstimate of(const AnalysisTableSpec& block)
    {
        OverlapEstimate e;
        if (const AnalysisTables* t = block.tables) {
            e.z = t->analysisRatio;
            e.c = t->reciprocal;
            e.n = t->tailInverseSoft;
        }
        e.overlap = std::max(block.overlap, 0);
        e.hop = std::max(block.hop, 0);
        e.heavy = block.overlapsHalf;
        e.carried = std::max(e.overlap, e.hop);
        return e;
    }

    bool valid() const { return z && c && n; }

    // x: the sample at position k; tail: this channel's running tail, whose
    // entries lie `stride` floats apart.
    float at(int32_t k, float x, float* tail, int32_t stride) const
    {
        if (heavy) {
            const float v = z[k] * x + (k < carried ? tail[stride * (k + hop)] : 0.0f);
            tail[stride * k] = v;
            return n[k] * v;
        }
        if (k < overlap) return z[k] * x + tail[stride * (hop + k)];
        tail[stride * k] = z[k] * x;
        return c[k] * x;
    }
};

}  // namespace velorin
