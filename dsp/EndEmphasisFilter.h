// Emphasis filter of the main chain's last stage: RC emphasis designed at
// eight times the sample rate, for FFT orders up to 14.
#pragma once

#include "dsp/EmphasisResponse.h"

namespace velorin {

class EndEmphasisFilter : public EmphasisResponse {
public:
    static constexpr int32_t kRcFloats = 32832;

    EndEmphasisFilter(bool preEmphasis, EmphasisSettings* settings)
        : EmphasisResponse(preEmphasis, settings, rcStorage, kRcFloats, 8, kMaxOrder)
    {
    }

private:
    alignas(64) float rcStorage[kRcFloats] = {};
};

}  // namespace velorin
