// The band engine's private state for the dynamics tests (one definition for
// all of them): the channel states, the bounded values, the work rows, the
// picked member and the curves and tables refresh() built.
#pragma once

#include "dynamics/BandEngine.h"

namespace velorin {

template <>
struct ModuleStateAccess<BandEngine> {
    static auto& channels(BandEngine& e) { return e.channels_; }
    static auto& values(BandEngine& e) { return e.values_; }
    static float* rawGain(BandEngine& e) { return e.rawGain_; }
    static float* backwardEnvelope(BandEngine& e) { return e.backwardEnvelope_; }
    static BandKernelMember member(const BandEngine& e) { return e.member_; }
    static const auto& curveAbove(const BandEngine& e) { return e.curveAbove_; }
    static const auto& curveKnee(const BandEngine& e) { return e.curveKnee_; }
    static const auto& attackTable(const BandEngine& e) { return e.attackTable_; }
    static const auto& releaseTable(const BandEngine& e) { return e.releaseTable_; }
    static const auto& fastAttackTable(const BandEngine& e) { return e.fastAttackTable_; }
    static const auto& fastReleaseTable(const BandEngine& e) { return e.fastReleaseTable_; }
    static const auto& releaseBlend(const BandEngine& e) { return e.releaseBlend_; }
    static float continuousReleaseStep(const BandEngine& e) { return e.continuousReleaseStep_; }
    static float fastContinuousReleaseStep(const BandEngine& e) { return e.fastContinuousReleaseStep_; }
    static float limiterRiseFactor(const BandEngine& e) { return e.limiterRiseFactor_; }
    static float limiterCeiling(const BandEngine& e) { return e.limiterCeiling_; }
    static float envelopeDecay(const BandEngine& e) { return e.envelopeDecay_; }
};
using BandEngineState = ModuleStateAccess<BandEngine>;

}  // namespace velorin
