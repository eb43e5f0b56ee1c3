#include "params/PSourceDisplays.h"

namespace velorin {

void PFmHiss::pollSource() {
    // Taking the byte clears it in one step: a set that arrives meanwhile is
    // seen by the next poll.
    if (displayReady == nullptr || displayReady->exchange(0) == 0) return;
    markRedraw(-1, 0);
}

PDcWave::PDcWave(ParameterOwner* owner, uint64_t mask, int32_t ident, const void* const src[6], uint8_t a,
                 uint8_t b, uint8_t c)
    : Parameter(owner, mask, ident, TYPE_DCWAVE, ""), bytes{a, b, c} {
    for (int i = 0; i < 6; ++i) sources[i] = src ? src[i] : nullptr;
}

}  // namespace velorin
