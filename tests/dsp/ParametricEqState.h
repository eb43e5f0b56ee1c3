// The parametric equaliser's private state for the tests (one definition for
// all of them): fields they set to states no public call reaches, and the
// caches they check.
#pragma once

#include "dsp/ParametricEq.h"

namespace velorin {

template <>
struct ModuleStateAccess<ParametricEq> {
    static auto& curve(ParametricEq& eq) { return eq.curve_; }
    static int32_t& changeCounter(ParametricEq& eq) { return eq.changeCounter_; }
    static uint8_t& carriedFlag(ParametricEq& eq) { return eq.carriedFlag_; }
    static int32_t cachedEnabled(const ParametricEq& eq) { return eq.cachedEnabled_; }
    static auto& slots(ParametricEq& eq) { return eq.slots_; }
    static PeqBandSettings& ownSettings(ParametricEq& eq) { return eq.ownSettings_; }
    static const PeqBandSettings& ownSettings(const ParametricEq& eq) { return eq.ownSettings_; }
    static PeqBandSettings*& settings(ParametricEq& eq) { return eq.settings_; }
};
using PeqState = ModuleStateAccess<ParametricEq>;

}  // namespace velorin
