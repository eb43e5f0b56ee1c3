// The tests' reach into the FM hiss remover: its block stream and its frame
// steps.
#pragma once

#include "modules/input/FmHissRemover.h"

namespace velorin {

template <>
struct ModuleStateAccess<FmHissRemover> {
    static FmHissBlockStream& blockStream(FmHissRemover& m) { return m.blockStream; }
    static void processSpectrum(FmHissRemover& m, float* pairSpectrum) { m.processSpectrum(pairSpectrum); }
    static const float* processHop(FmHissRemover& m) { return m.processHop(); }
};
using HissState = ModuleStateAccess<FmHissRemover>;

}  // namespace velorin
