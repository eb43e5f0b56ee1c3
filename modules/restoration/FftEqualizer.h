// An equaliser applied in the frequency domain: each channel's block is
// transformed, every bin is multiplied by the real gain of the parametric
// equaliser's curve (computed by the equaliser object of the settings
// block) and transformed back.
//
// Kinds: 0, 1, 6, 7 the main equaliser at its four stages, 3, 4, 5 the Sub
// Bass Boost equaliser of the three bass groups, 2 the stereo reverb's. Each
// kind and variant (0 Normal chain, 1 LQLL chain) has its own cache slot in
// the equaliser object, so users of one equaliser never overwrite each
// other's curves.
#pragma once

#include <cstdint>

#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"
#include "modules/stages/EqualizerSettings.h"

namespace velorin {

class FftEqualizer : public DspModule {
public:
    static constexpr int32_t kMaxOrder = 12;
    static constexpr int32_t kMaxBins = (1 << kMaxOrder) / 2 + 1;
    static constexpr int32_t kStride = 4224;
    static constexpr int32_t kKinds = 8;

    // Order 12, sample rate 0, force clear.
    FftEqualizer(EqualizerSettings* settings, uint8_t variant, int32_t kind);
    ~FftEqualizer() override = default;

    // Its state is the object's own: nothing further to allocate.
    bool prepare(const BlockSpec&) { return true; }

    // Filters the first 2^order samples of every channel (stride 4,224) in
    // place, at the FFT order of the layout (1 .. 12; any other passes the
    // block). Recomputes the gains when the curve changed or the force byte
    // was set (and clears it), keeping their peak gain (peakGain).
    // The traversal picks the channel order and is inverted.
    void process(const BlockContext& context) noexcept;
    // The next block recomputes the gains whether or not the curve changed.
    void recomputeOnNextBlock() { force = 1; }

    // gains = 10^(curve / 20) over bins 0 .. half size; returns the largest.
    float convertCurve();
    // The largest bin gain of the applied curve (1 until gains are built).
    float peakGain() const { return appliedPeakGain; }

    // The equaliser object's cache slot of this kind and variant; -1 for a
    // kind above 7.
    static int32_t cacheSlot(int32_t kind, uint8_t variant);

private:
    friend struct ModuleStateAccess<FftEqualizer>;

    alignas(64) float curve[kMaxBins + 3] = {};
    alignas(64) float gains[kMaxBins + 3] = {};
    alignas(64) float spectrumRow[2 * kMaxBins];  // a channel's spectrum, n + 2 values
    float appliedPeakGain = 1.0f;
    // What the curve above was resampled for (the equaliser's slots are the
    // settings record's and stay as they are).
    ParametricEq::SlotKey curveKey;
    uint8_t force = 0;
    uint8_t variant = 0;
    int32_t kind = 0;
    EqualizerSettings* settings = nullptr;
};

}  // namespace velorin
