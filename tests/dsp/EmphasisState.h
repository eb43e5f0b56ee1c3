// The emphasis response's private state for the dsp tests (one definition
// for all of them).
#pragma once

#include "dsp/EmphasisResponse.h"

namespace velorin {

template <>
struct ModuleStateAccess<EmphasisResponse> {
    static auto& response(EmphasisResponse& r) { return r.response_; }
    static auto& eqCurve(EmphasisResponse& r) { return r.eqCurve_; }
    static auto& eqCurve(const EmphasisResponse& r) { return r.eqCurve_; }
    static auto& cache(EmphasisResponse& r) { return r.cache_; }
    static auto& cache(const EmphasisResponse& r) { return r.cache_; }
    static int32_t rcCapacity(const EmphasisResponse& r) { return r.rcCapacity_; }
};
using EmphasisState = ModuleStateAccess<EmphasisResponse>;

}  // namespace velorin
