// The limiter's per-frame record, shared by the frame's state machines
// (StftLimiterFrameState.cpp) and its sample kernel (StftLimiterKernels.cpp),
// and the state a release leaves.
#pragma once

#include <algorithm>
#include <cstdint>

#include "modules/spectral/StftLimiter.h"

namespace velorin {

struct StftLimiter::Frame {
    int32_t row;
    int32_t n;
    int32_t segments;
    int32_t ahead;  // the look-ahead's count (0 below 256)
    int32_t m;
    int32_t counterBefore;
    float c;
    float offset;
    float (*seg)[2];
    float ratio[kSegments][2];
    float level[2];
    float levelGain[2];
    float start[2];
    float w;
    float target[2];
    float aw;
    float factor[2];
    float g[2];
    float sigma[2];
    bool releasing[2];
    bool slowReleasing[2];
    // The main state's release and the slow state's. The slow release aims
    // from the main state's released value (with releaseToTarget); it is set
    // up from the value before the main release and runs beside it, and is
    // set up again and run once more when the aim that value gave differs.
    Release release;
    Release slow;
};

inline float StftLimiter::releasedState(const Release& r, int ch, float target) const
{
    return std::min(std::max(r.u[ch] * outputCap, r.r[ch]), std::min(outputCap, target));
}

}  // namespace velorin
