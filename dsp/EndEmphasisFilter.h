// Emphasis filter of the main chain's last stage: RC emphasis designed at
// eight times the sample rate, for FFT orders up to 14.
#pragma once

#include "dsp/EmphasisResponse.h"

namespace velorin {

class EndEmphasisFilter : public OversampledRcEmphasis<32832> {
public:
    using OversampledRcEmphasis::OversampledRcEmphasis;
};

}  // namespace velorin
