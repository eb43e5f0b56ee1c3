// Emphasis filter of the chain stages, the AGC, the clipper and the level
// history: the shared response, with the RC emphasis designed at the sample
// rate (FFT orders up to 12), applied to two-channel spectra with an
// optional reduction of dominant mid-band tones.
#pragma once

#include <cstring>

#include "core/ZeroedAlloc.h"
#include "dsp/EmphasisResponse.h"
#include "dsp/FftWorkMemory.h"

namespace velorin {

class EmphasisFilter : public EmphasisResponse {
public:
    static constexpr int32_t kRcFloats = 4160;
    static constexpr int32_t kMaxRcOrder = 12;

    // Clears its arrays: for storage of any contents.
    EmphasisFilter(bool preEmphasis, EmphasisSettings* settings)
        : EmphasisResponse(preEmphasis, settings, rcStorage, kRcFloats, 1, kMaxRcOrder)
    {
        std::memset(rcStorage, 0, sizeof rcStorage);
    }
    EmphasisFilter(bool preEmphasis, EmphasisSettings* settings, OnZeroedStorage zeroed)
        : EmphasisResponse(preEmphasis, settings, rcStorage, kRcFloats, 1, kMaxRcOrder, zeroed)
    {}

    // A filter on zeroed storage, whose arrays need no clearing; null when
    // the storage can't be had. Prepare makes the tone magnitudes.
    static AlignedPtr<EmphasisFilter> create(bool preEmphasis, EmphasisSettings* settings)
    {
        return makeAlignedZeroed<EmphasisFilter>(preEmphasis, settings, OnZeroedStorage());
    }

    // Makes the tone reduction's magnitudes (zeroed pages, touched only when
    // it runs), once: false when they can't be had. The BlockSpec is not
    // consulted.
    bool prepare(const BlockSpec& spec);

    // Updates the response (eq null: the settings' equaliser) and multiplies
    // bins 0..N/2-1 of the two-channel spectrum by it, those below the low
    // cut by 0; with toneReduction
    // above 0 both channels are then lowered when a few tones dominate
    // 300..1,500 Hz. Bin N/2 is left as it is.
    void apply(float* spectrum, ParametricEq* eq);

    // The equaliser the response of an interleaved block follows (null, as
    // at construction: the settings' equaliser).
    void useEqualiser(ParametricEq* eq) { pairEqualiser = eq; }
    // The low cut of the next blocks (Hz, 0 = none, as at construction):
    // apply clears the bins below it.
    void setLowCut(float hz) { lowCutHz = hz; }

    // One block through the filter. An interleaved context: binds the work
    // record (it needs a work block), takes the block info's FFT order and
    // sample rate, transforms the block's N pairs into the context's scratch
    // (N/2+1 two-channel bins), applies the response and transforms back into
    // the N pairs of the context's output (null: the block); without a work
    // record, a block info or the scratch nothing happens. Planar channels go
    // through the response's process in place.
    void process(const BlockContext& context) noexcept;

    // The bins below N/2 at order 14 the tone reduction measures.
    static constexpr int32_t kToneBins = 8192;

private:
    // Channel magnitudes of every bin below N/2 (at most 8,192 at order
    // 14), one pair per bin, for the tone reduction (prepare makes them).
    AlignedPtr<float> bandMagnitudes;
    alignas(64) float rcStorage[kRcFloats];
    ParametricEq* pairEqualiser = nullptr;
    float lowCutHz = 0.0f;

    void reduceTones(float* spectrum);
};

}  // namespace velorin
