// The tests' reach into the stereo STFT's windows, measures and envelopes.
#pragma once

#include "dsp/BlockContract.h"
#include "modules/spectral/StereoStft.h"

namespace velorin {

template <>
struct ModuleStateAccess<StereoStft> {
    template <class S>
    static auto& windows(S& m)
    {
        return m.windows;
    }
    template <class S>
    static auto& envelope(S& m)
    {
        return m.envelope;
    }
    template <class S>
    static auto& forwardEnvelope(S& m)
    {
        return m.forwardEnvelope;
    }
    template <class S>
    static auto& measure(S& m)
    {
        return m.measure;
    }
    template <class S>
    static auto& windowsPending(S& m)
    {
        return m.windowsPending;
    }
    static bool processInto(StereoStft& m, const BlockContext& context, float* out)
    {
        return m.processInto(context, out);
    }
};

}  // namespace velorin
