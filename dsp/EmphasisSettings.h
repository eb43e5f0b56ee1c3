// Emphasis and equaliser settings of one emphasis filter or a group of them.
#pragma once

#include <cstdint>

#include "dsp/ParametricEq.h"

namespace velorin {

struct EmphasisSettings {
    int32_t mode = 0;  // 0 = 50 us, 1 = 75 us, any other value = no emphasis
    uint8_t eqOn = 0;  // the equaliser's curve enters the response
    ParametricEq eq;
    float markers[2] = {-1.0f, -1.0f};
    float defaults[2] = {10.0f, 1.0f};

    void reset() { *this = EmphasisSettings(); }
};

}  // namespace velorin
