// Restarting an equaliser's curve after its settings were reset.
#pragma once

#include "dsp/ParametricEq.h"

namespace velorin {

// Clears the equaliser's curve over its current point count and adds 1 to its
// change counter, so that every module using it recomputes its bin curve.
inline void restartEqualizerCurve(ParametricEq& eq)
{
    eq.restartCurve();
}

}  // namespace velorin
