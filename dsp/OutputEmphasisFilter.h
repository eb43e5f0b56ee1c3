// Emphasis filter of the composite output: RC emphasis designed at eight
// times the sample rate, for FFT orders up to 14. The processor has two,
// shared by all lanes; filterSubBlocks runs both over a lane's composite
// frame.
#pragma once

#include <cstdint>

#include "dsp/EmphasisResponse.h"

namespace velorin {

class RateConverter;
struct AnalysisTableSpec;

// The products of an emphasis pass over an interleaved spectrum, bins 0 to
// count - 1, four bins a step in 256-bit registers and the rest one by one
// (the processor must have AVX). scaleBinsWide: x[2b] and x[2b + 1] times
// gains[b]. rotateBinsWide: bin b times the complex h[2b], h[2b + 1], that
// is (re hr - im hi, re hi + im hr). Each product takes the spectrum's
// value first and each sum re hr or re hi first, as the compiled one-bin
// loops do on spectra apart from their response (where two operands are
// NaN the result is the first's; the order is fixed here in asm).
namespace emphasisBins {
void scaleBinsWide(float* x, const float* gains, int32_t count);
void rotateBinsWide(float* x, const float* h, int32_t count);
}  // namespace emphasisBins

class OutputEmphasisFilter : public OversampledRcEmphasis<131136> {
public:
    using OversampledRcEmphasis::OversampledRcEmphasis;

    // A filter on zeroed storage, whose arrays need no clearing; null when
    // the storage can't be had.
    static AlignedPtr<OutputEmphasisFilter> create(bool preEmphasis, EmphasisSettings* settings)
    {
        return makeAlignedZeroed<OutputEmphasisFilter>(preEmphasis, settings, OnZeroedStorage());
    }

    // Both output emphasis filters over the channels of a composite frame
    // (the converter's work memory serves the transforms):
    // 1. unless the block is already in source (sourceInPlace), the first
    //    processing-frame length of samples of each channel of chainBlock is
    //    copied into source, in the toggle's channel order;
    // 2. filter 1 from source into destination when its time constant is
    //    positive;
    // 3. filter 2 likewise, in place on destination when filter 1 ran.
    // Each pass (and the copy) walks the channels ascending when *toggle is
    // clear, descending when set, and inverts *toggle. A pass multiplies the
    // frame's spectrum by the filter's response (bins below N/2) and, when
    // the RC emphasis is in force, by its complex RC response (bins up to
    // N/2). With both filters off destination is not touched. Buffers are
    // channel-planar: chainBlock at the processing stride, source and
    // destination at the composite stride. The filters are shared: passes
    // of two lanes must not overlap. With filtered clear (no one reads
    // destination) the copy still runs and *toggle still ends as the
    // passes would leave it, but the passes themselves do not run.
    static void filterSubBlocks(RateConverter& converter, int32_t channels, uint8_t* toggle,
                                bool sourceInPlace, const AnalysisTableSpec& processingFrame,
                                const AnalysisTableSpec& frame, const float* chainBlock, float* source,
                                float* destination, OutputEmphasisFilter* filter1,
                                OutputEmphasisFilter* filter2, bool filtered = true);

private:
    // One filter over the channels, from `from` into `to` (the same buffer
    // for an in-place pass).
    void filterPass(const RateConverter& converter, int32_t channels, uint8_t* toggle,
                    const AnalysisTableSpec& frame, float* from, float* to);
};

}  // namespace velorin
