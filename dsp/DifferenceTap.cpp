#include "dsp/DifferenceTap.h"

#include <cstring>

namespace velorin {

DifferenceTap::DifferenceTap() = default;

DifferenceTap::~DifferenceTap()
{
    if (scratchPool && heldCopy) release_ss(scratchPool, heldCopy);
    heldCopy = nullptr;
}

void DifferenceTap::saveInput(const float* input, bool stageFlag)
{
    if (!stageFlag || !enabled || heldCopy) return;
    float* copy = claim_ss(scratchPool);  // logs the exhausted pool itself
    if (!copy) return;
    heldCopy = copy;
    for (int32_t c = 0; c < channels; ++c)
        memcpy(copy + c * kChannelStride, input + c * kChannelStride,
               sizeof(float) * static_cast<size_t>(frameLength));
}

void DifferenceTap::applyDifference(float* output, float gain)
{
    if (!heldCopy) return;
    for (int32_t c = 0; c < channels; ++c) {
        const float* copy = heldCopy + c * kChannelStride;
        float* out = output + c * kChannelStride;
        for (int32_t i = 0; i < frameLength; ++i) out[i] = copy[i] * gain - out[i];
    }
    release_ss(scratchPool, heldCopy);
    heldCopy = nullptr;
}

void DifferenceTap::releaseHeldCopy()
{
    if (!heldCopy) return;
    release_ss(scratchPool, heldCopy);
    heldCopy = nullptr;
}

}  // namespace velorin
