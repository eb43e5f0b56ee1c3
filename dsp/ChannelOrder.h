// The channel order of a stage: the chain's toggle byte picks whether a
// module visits the channels of a block from the first up or from the last
// down, and every call inverts it, so that successive stages alternate. The
// result never depends on the order.
#pragma once

#include <algorithm>
#include <cstdint>

namespace velorin {

// visit(c) for the channels 0 .. channels - 1 (at most 2) in the toggle's
// order; the toggle (may be null: first up) is inverted afterwards.
template <class Visit>
void forEachChannel(int32_t channels, uint8_t* toggle, Visit&& visit)
{
    const int32_t count = std::clamp(channels, 0, 2);
    const bool down = toggle && *toggle;
    for (int32_t k = 0; k < count; ++k) visit(down ? count - 1 - k : k);
    if (toggle) *toggle = !*toggle;
}

}  // namespace velorin
