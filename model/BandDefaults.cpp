#include "model/BandDefaults.h"

#include <algorithm>

#include "dynamics/BandEdgeDefaults.h"

namespace velorin {

const float* factoryBandFrequencies(int module, int bandCount)
{
    return factoryLowerEdges(module, bandCount);
}

int32_t startupFrameLimit(float rate)
{
    if (!(rate >= 0.0f)) rate = 48000.0f;  // negative or not a number
    const float limit = std::clamp(4.0f * rate, 48000.0f, 1920000.0f);
    return static_cast<int32_t>(limit);
}

}  // namespace velorin
