// A display ring holding given samples at a rate, published and fetched for
// view 0 with no backlog, as the graph displays read it.
#pragma once

#include <memory>
#include <vector>

#include "dsp/DisplayRing.h"

namespace velorin {

inline std::unique_ptr<DisplayRing> filledDisplayRing(const std::vector<float>& samples, float rate)
{
    auto ring = std::unique_ptr<DisplayRing>(new DisplayRing(nullptr, 192000, 1, false));
    ring->setRate(rate);
    ring->write(samples.data(), static_cast<int32_t>(samples.size()), 0);
    ring->publish(0);
    ring->fetch(0, 0.0f);
    return ring;
}

}  // namespace velorin
