// Restarting an equaliser's curve after its settings were reset.
#pragma once

#include <cstdint>

#include "dsp/ParametricEq.h"

namespace velorin {

// Clears the equaliser's curve over its current point count and adds 1 to its
// change counter, so that every module using it recomputes its bin curve.
inline void restartEqualizerCurve(ParametricEq& eq)
{
    int32_t count = eq.pointCount;
    if (count < 0) count = 0;
    if (count > static_cast<int32_t>(sizeof eq.curve / sizeof eq.curve[0]))
        count = static_cast<int32_t>(sizeof eq.curve / sizeof eq.curve[0]);
    for (int32_t i = 0; i < count; ++i) eq.curve[i] = 0.0f;
    ++eq.changeCounter;
}

}  // namespace velorin
