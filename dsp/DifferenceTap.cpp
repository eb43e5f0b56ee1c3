#include "dsp/DifferenceTap.h"

#include <cstring>

namespace velorin {

DifferenceTap::DifferenceTap() = default;

DifferenceTap::~DifferenceTap()
{
    if (scratchPool_ && heldCopy_) release_ss(scratchPool_, heldCopy_);
    heldCopy_ = nullptr;
}

void DifferenceTap::saveInput(const float* input, bool stageFlag)
{
    if (!stageFlag || !enabled_ || heldCopy_) return;
    float* copy = claim_ss(scratchPool_);  // logs the exhausted pool itself
    if (!copy) return;
    heldCopy_ = copy;
    for (int32_t c = 0; c < channels_; ++c)
        memcpy(copy + c * kChannelStride, input + c * kChannelStride,
               sizeof(float) * static_cast<size_t>(frameLength_));
}

void DifferenceTap::applyDifference(float* output, float gain)
{
    if (!heldCopy_) return;
    for (int32_t c = 0; c < channels_; ++c) {
        const float* copy = heldCopy_ + c * kChannelStride;
        float* out = output + c * kChannelStride;
        for (int32_t i = 0; i < frameLength_; ++i) out[i] = copy[i] * gain - out[i];
    }
    release_ss(scratchPool_, heldCopy_);
    heldCopy_ = nullptr;
}

void DifferenceTap::releaseHeldCopy()
{
    if (!heldCopy_) return;
    release_ss(scratchPool_, heldCopy_);
    heldCopy_ = nullptr;
}

}  // namespace velorin
