// Emphasis filter of the main chain's last stage: RC emphasis designed at
// eight times the sample rate, for FFT orders up to 14.
#pragma once

#include "dsp/EmphasisResponse.h"

namespace velorin {

class EndEmphasisFilter : public OversampledRcEmphasis<32832> {
public:
    using OversampledRcEmphasis::OversampledRcEmphasis;

    // A filter on zeroed storage, whose arrays need no clearing; null when
    // the storage can't be had.
    static AlignedPtr<EndEmphasisFilter> create(bool preEmphasis, EmphasisSettings* settings)
    {
        return makeAlignedZeroed<EndEmphasisFilter>(preEmphasis, settings, OnZeroedStorage());
    }
};

}  // namespace velorin
