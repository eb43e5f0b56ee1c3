// Settings record of the lane clippers (the advanced clipper, the composite
// clipper and the wideband band engine read parts of it). The clipper modules
// add the fields that only they read.
#pragma once

#include <cstdint>

#include "dsp/ParametricEq.h"

namespace velorin {

struct alignas(64) ClipperSettings {
    ParametricEq filterBank;
    uint8_t streamingUsesFinalClipper = 0;  // selects the final clipper on the streaming path
    float outputFactor = 1.0f;              // the final clipper's output is scaled by it when below 1.0

    void setDefaults() { *this = ClipperSettings(); }
};

}  // namespace velorin
