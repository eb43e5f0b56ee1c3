// Emphasis filter of the composite output: RC emphasis designed at eight
// times the sample rate, for FFT orders up to 14.
#pragma once

#include "dsp/EmphasisResponse.h"

namespace velorin {

class OutputEmphasisFilter : public OversampledRcEmphasis<131136> {
public:
    using OversampledRcEmphasis::OversampledRcEmphasis;
};

}  // namespace velorin
