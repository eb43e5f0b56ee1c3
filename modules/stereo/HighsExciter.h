// The highs exciter: the treble of each channel, upsampled through the FFT,
// loses the parts of its waveform that rise or fall slower than a share of
// the recent steepest slope; the fast residue, band-limited to the treble,
// is added back, scaled (optionally to the other channel, optionally
// inverted).
#pragma once

#include <cstdint>

#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"
#include "modules/stages/ChainStageSettings.h"

namespace velorin {

class HighsExciter : public DspModule {
public:
    static constexpr int32_t kStride = 4224;
    static constexpr int32_t kBufferFloats = 16896;

    explicit HighsExciter(const HighsExciterSettings* settings);
    ~HighsExciter() override = default;

    // Its state is the object's own: nothing further to allocate.
    bool prepare(const BlockSpec&) { return true; }

    // Processes the context's channels (stride 4,224) of the block in place;
    // the traversal picks the channel order (and again for the swapped pass).
    void process(const BlockContext& context) noexcept;

    // The gain of the added residue: strength, negated by invert, times 1.05
    // at oversampling 1 and 1.15 above.
    static float gainOf(const HighsExciterSettings& s);

    // The slopes' excess over r x their decaying peak, in place: for i = 1 ..
    // count - 1 the slope x[i] - x[i - 1] (x[0] taken as 0), the peak
    // std::max(decay x peak, |slope|) from 1, and x[i] = slope -
    // std::clamp(slope, -r x peak, r x peak); x[0] stays.
    static void slopeExcess(float* x, int32_t count, float decay, float r);
    // slopeExcess of two rows in one pass: each row's peak recurrence runs
    // beside the other's, each with its steps in their order (the bits of
    // slopeExcess of one row, then the other).
    static void slopeExcessPair(float* x0, float* x1, int32_t count, float decay, float r);
    // Whether a stereo block's two channels take slopeExcessPair (without
    // the climbing offset). For testing: false runs one channel after the
    // other; the result is the setting.
    static bool usePairedChannels(bool on);

private:
    const HighsExciterSettings* settings = nullptr;
    alignas(64) float spectrumBuffer[kBufferFloats] = {};
    alignas(64) float waveformBuffer[kBufferFloats] = {};  // the upsampled waveform
    alignas(64) float secondWaveform[kBufferFloats] = {};  // channel 1's, with paired channels
};

}  // namespace velorin
