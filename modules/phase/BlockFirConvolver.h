// A long FIR filter applied to every channel of a block in place, in the
// lane's block framing: FFT fast convolution with overlap-add (the normal
// method) or direct summation through a sample ring (the slow method, for
// tests and on the caller's flag). The owner designs the taps, writes them
// and names the two tap counts (setTapCounts); the next block rebuilds the
// coefficient spectrum. One template for the phase delay's filter and the
// stereo reverb's room response, which differ only in their sizes.
#pragma once

#include <cstdint>

#include "dsp/AnalysisTables.h"
#include "dsp/BlockContract.h"
#include "dsp/DspModule.h"
#include "dsp/FftWorkMemory.h"

namespace velorin {

template <int32_t MaxTaps, int32_t MaxOrder>
class BlockFirConvolver : public DspModule {
public:
    static constexpr int32_t kMaxTaps = MaxTaps;  // also the slow ring's length per channel
    static constexpr int32_t kMaxOrder = MaxOrder;
    static constexpr int32_t kSpectrumFloats = (1 << MaxOrder) + 32;
    static constexpr int32_t kTailFloats = 4096;
    static constexpr int32_t kStride = 4224;

    BlockFirConvolver();
    ~BlockFirConvolver() override;
    BlockFirConvolver(const BlockFirConvolver&) = delete;
    BlockFirConvolver& operator=(const BlockFirConvolver&) = delete;

    // Allocates the arrays (zeroed, in one block); false when they could not
    // be had (process then passes).
    bool prepare(const BlockSpec& spec);
    // Whether prepare got the arrays.
    bool ready() const { return taps && spectrum && work && rings; }

    // Tails, spectra, histories and overlaps cleared, tap counts 20 and 112,
    // dry countdown 0; taps, rings and cached values stay.
    void reset() override;

    // Filters the first N samples (the block info's frame) of the context's
    // channels (stride 4,224) in place through its work record; the
    // traversal toggle picks the channel order. A change of the design
    // value (setDesign) forces a rebuild of the spectrum; slow summation
    // selects direct summation.
    void process(const BlockContext& context) noexcept;
    // Written by the owner before a block.
    void setDesign(float designValue, bool slowSummation)
    {
        designValue_ = designValue;
        slowSummation_ = slowSummation ? 1 : 0;
    }

    int32_t filterLength() const { return leadingTaps + trailingTaps; }

    // The owner writes a design's taps here (kMaxTaps; newest-sample tap
    // last), then names their counts with setTapCounts.
    float* tapStorage() noexcept { return taps; }
    // The counts of the taps written; the next block rebuilds the spectrum.
    void setTapCounts(int32_t leading, int32_t trailing)
    {
        leadingTaps = leading;
        trailingTaps = trailing;
        changed = 1;
    }

private:
    friend struct ModuleStateAccess<BlockFirConvolver>;

    int32_t leadingTaps = 20;
    int32_t trailingTaps = 112;
    float* taps = nullptr;  // kMaxTaps; newest-sample tap last
    uint8_t changed = 0;

    float designValue_ = 0.0f;
    uint8_t slowSummation_ = 0;
    int32_t fftOrderUsed = -1;
    int32_t size = -1;  // S
    int32_t cachedSize = -1;
    float cachedDesignValue = -1.0f;
    int32_t cachedTailLength = -1;
    int32_t dryCountdown = 0;
    int32_t ringPosition[2] = {0, 0};
    int32_t savedRingPosition[2] = {0, 0};
    int32_t rebuildCount = 0;  // rebuilds of the spectrum so far

    // The tap counts, dry countdown and base state of reset, arrays left alone.
    void resetScalars();
    void processFft(const AnalysisTableSpec& frame, float* audio, int32_t channels, uint8_t* toggle);
    void processSlow(const AnalysisTableSpec& frame, float* audio, int32_t channels, uint8_t* toggle);
    float ringStep(int32_t c, float value, int32_t n);

    float* inputTail[2] = {nullptr, nullptr};
    float* spectrum = nullptr;  // K
    float* work = nullptr;      // X
    float* inverse = nullptr;   // the inverse transform of X
    float* history[2] = {nullptr, nullptr};
    // The next block's overlap of channel c starts overlapOffset[c] values
    // into its row (the row is the last inverse's, or a copy of its tail).
    float* overlap[2] = {nullptr, nullptr};
    int32_t overlapOffset[2] = {0, 0};
    float* rings = nullptr;  // two rings, then their two backups
    float* block = nullptr;  // the one allocation everything above lives in
};

// Whether the FFT method's spectrum product and overlap sum run eight
// values a step (the processor has AVX and they are not switched off; the
// bits are those of the four-lane forms). For testing: false keeps the
// four-lane forms, true returns to what the processor allows; the result
// is whether the wide forms now run.
bool useWideConvolverLoops(bool on);

// Whether the FFT method keeps each channel's last inverse row as its
// overlap (the rows change places; true, the default) or copies the
// overlap out of it (false): the same bits. For testing; returns the
// setting before.
bool useOverlapRowSwap(bool on);

using PhaseDelayCore = BlockFirConvolver<12288, 14>;
using StereoReverbCore = BlockFirConvolver<61440, 16>;

extern template class BlockFirConvolver<12288, 14>;
extern template class BlockFirConvolver<61440, 16>;

}  // namespace velorin
