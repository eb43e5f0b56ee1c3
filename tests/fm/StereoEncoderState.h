// The FM stereo encoder's private state for the tests and benches that set
// or read it (one definition for all of them).
#pragma once

#include "fm/StereoEncoder.h"

namespace velorin {

// Each accessor takes a const or a mutable encoder.
template <>
struct ModuleStateAccess<StereoEncoder> {
    template <class E>
    static auto& auxiliary(E& e)
    {
        return e.auxiliary_;
    }
    template <class E>
    static auto& bandBuffers(E& e)
    {
        return e.bandBuffers_;
    }
    template <class E>
    static auto& blockBuffer(E& e)
    {
        return e.blockBuffer_;
    }
    template <class E>
    static auto& clockPhase(E& e)
    {
        return e.clockPhase_;
    }
    template <class E>
    static auto& compositeFlag(E& e)
    {
        return e.compositeFlag_;
    }
    template <class E>
    static auto& crossfade(E& e)
    {
        return e.crossfade_;
    }
    template <class E>
    static auto& current(E& e)
    {
        return e.current_;
    }
    template <class E>
    static auto& crossfadeLength(E& e)
    {
        return e.crossfadeLength_;
    }
    template <class E>
    static auto& crossfadeOffset(E& e)
    {
        return e.crossfadeOffset_;
    }
    template <class E>
    static auto& cutoffHz(E& e)
    {
        return e.cutoffHz_;
    }
    template <class E>
    static auto& encoderActive(E& e)
    {
        return e.encoderActive_;
    }
    template <class E>
    static auto& filters(E& e)
    {
        return e.filters_;
    }
    template <class E>
    static auto& frame(E& e)
    {
        return e.frame_;
    }
    template <class E>
    static auto& message(E& e)
    {
        return e.message_;
    }
    template <class E>
    static auto& mpxOutput(E& e)
    {
        return e.mpxOutput_;
    }
    template <class E>
    static auto& outputSwitch(E& e)
    {
        return e.outputSwitch_;
    }
    template <class E>
    static auto& pilotLevel(E& e)
    {
        return e.pilotLevel_;
    }
    template <class E>
    static auto& pilotOff(E& e)
    {
        return e.pilotOff_;
    }
    template <class E>
    static auto& pilotRamp(E& e)
    {
        return e.pilotRamp_;
    }
    template <class E>
    static auto& pilotRds(E& e)
    {
        return e.pilotRds_;
    }
    template <class E>
    static auto& pilotRdsWindowed(E& e)
    {
        return e.pilotRdsWindowed_;
    }
    template <class E>
    static auto& pilotRdsWindowedEdged(E& e)
    {
        return e.pilotRdsWindowedEdged_;
    }
    template <class E>
    static auto& quadratureKept(E& e)
    {
        return e.quadratureKept_;
    }
    template <class E>
    static auto& quadratureMode(E& e)
    {
        return e.quadratureMode_;
    }
    template <class E>
    static auto& quadratureOn(E& e)
    {
        return e.quadratureOn_;
    }
    template <class E>
    static auto& quadratureValue(E& e)
    {
        return e.quadratureValue_;
    }
    template <class E>
    static auto& rds2On(E& e)
    {
        return e.rds2On_;
    }
    template <class E>
    static auto& rdsMonitor(E& e)
    {
        return e.rdsMonitor_;
    }
    template <class E>
    static auto& sharedArrays(E& e)
    {
        return e.sharedArrays_;
    }
    template <class E>
    static auto& spectrum(E& e)
    {
        return e.spectrum_;
    }
    template <class E>
    static auto& stereoOn(E& e)
    {
        return e.stereoOn_;
    }
    template <class E>
    static auto& subcarrierCos(E& e)
    {
        return e.subcarrierCos_;
    }
    template <class E>
    static auto& subcarrierCosEdged(E& e)
    {
        return e.subcarrierCosEdged_;
    }
    template <class E>
    static auto& subcarrierSin(E& e)
    {
        return e.subcarrierSin_;
    }
    template <class E>
    static auto& subcarrierSinEdged(E& e)
    {
        return e.subcarrierSinEdged_;
    }
};
using EncoderState = ModuleStateAccess<StereoEncoder>;

}  // namespace velorin
