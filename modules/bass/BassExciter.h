// Bass protection: separates the bass with an FFT crossover, clips it
// against a level that follows the block's window, keeps the clipped bass
// below about an octave above the split and puts the rest of the signal
// back; a harmonic generator then lets no bin exceed the input's. A deep
// bass boost lifts and sine-saturates the lowest bass; the two-step mode
// runs the stage once more an octave higher.
#pragma once

#include <cstdint>

#include "core/AlignedAlloc.h"
#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftProcessor.h"
#include "dsp/FftWorkMemory.h"
#include "modules/bass/BassSettings.h"
#include "modules/bass/HarmonicGenerator.h"

namespace velorin {

class BassExciter : public DspModule {
public:
    explicit BassExciter(const BassExciterSettings* settings);
    // Allocates the crossovers and the two generators; false when one could
    // not be had.
    bool prepare(const BlockSpec& spec);
    void setOrder(int32_t order);

    // The context's block (input) and output: two-channel interleaved
    // blocks of 2^order frames. The input is overwritten (it ends holding
    // the input's spectrum). work: a record with a work block (the lane's
    // block record); with none the output is left as it is.
    void process(const BlockContext& context) noexcept;
    // The chain's per-block drive: the clip level is divided by 1 + drive.
    void setDrive(float value) { drive = value; }

private:
    bool prepared() const;

    float drive = 0.0f;
    const BassExciterSettings* settings = nullptr;

    AlignedPtr<FftProcessor> bassSplit;
    AlignedPtr<FftProcessor> harmonicsLowPass;
    AlignedPtr<FftProcessor> secondSplit;
    AlignedPtr<FftProcessor> secondHarmonicsLowPass;
    AlignedPtr<FftProcessor> deepSplit;
    AlignedPtr<FftProcessor> deepHarmonicsLowPass;
    AlignedPtr<HarmonicGenerator> generators[2];
};

}  // namespace velorin
