// The AGC's private state for the chain tests (one definition for all of
// them): its limiters and the meters the gain budget reads.
#pragma once

#include "modules/stages/Agc.h"

namespace velorin {

template <>
struct ModuleStateAccess<Agc> {
    static const auto& limiter(const Agc& m) { return m.limiter; }
    static auto& meter(Agc& m) { return m.meter; }
    static auto& separateMeters(Agc& m) { return m.separateMeters; }
};
using AgcState = ModuleStateAccess<Agc>;

}  // namespace velorin
