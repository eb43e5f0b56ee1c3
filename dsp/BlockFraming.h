// The per-sample weights an overlap-add module applies to its block, named
// by what the module does with them, taken from the lane's analysis tables.
//
// A block arrives multiplied by the synthesis window U (the input side of
// the frame path windows it) and leaves to be multiplied by the analysis
// ratio V / U and overlap-added, so a module that returns its block keeps
// the signal. A module that needs the plain signal (a recursive filter, a
// detector) rebuilds it from the weights below:
//   input      V / U: the block's share of the overlap-added signal; the
//              shares of all blocks over a sample add up to the signal;
//   output     U: what a plain result is multiplied by to be handed on;
//   detection  1 / U, floored: a plain estimate of a block sample outside
//              the overlap;
//   tailFilter 1 / U, exact: the plain tail of the block (light framing);
//   tailOutput U: the weight of that tail after filtering;
//   accumulated 1 / (the shares of this block and the ones before it):
//              the plain signal from the shares summed so far (heavy framing).
#pragma once

#include <cstdint>

#include "dsp/AnalysisTables.h"

namespace velorin {

struct BlockWeights {
    const float* output = nullptr;
    const float* input = nullptr;
    const float* detection = nullptr;
    const float* tailFilter = nullptr;
    const float* tailOutput = nullptr;
    const float* accumulated = nullptr;

    explicit operator bool() const
    {
        return output && input && detection && tailFilter && tailOutput && accumulated;
    }
};

// The weights of the geometry's full table set; all null without one.
inline BlockWeights blockWeightsOf(const AnalysisTableSpec& layout)
{
    const AnalysisTables* t = layout.tables;
    if (!t) return {};
    return {t->synthesisWindow, t->analysisRatio,   t->reciprocal,
            t->inverseWindow,   t->synthesisWindow, t->tailInverse};
}

// The framing a module reads from the block record: length N, overlap
// (the accumulation length c, where the next block begins at N - c), hop,
// FFT order, rate and whether blocks overlap by more than half.
struct BlockFraming {
    int32_t length = 0;
    int32_t overlap = 0;
    int32_t hop = 0;
    int32_t fftOrder = 0;
    float sampleRate = 0.0f;
    bool heavy = false;
    BlockWeights weights;
};

// The framing of the record; a geometry that breaks 0 <= overlap <= length
// or an order outside 1..maxOrder (or a length that is not 2^order when
// powerOfTwo) gives length 0, which every module takes as "pass the block".
inline BlockFraming blockFramingOf(const AnalysisTableSpec& layout, int32_t maxOrder, bool powerOfTwo)
{
    BlockFraming f;
    const int32_t n = layout.frameLength;
    const int32_t c = layout.overlap;
    const bool orderOk = layout.fftOrder >= 1 && layout.fftOrder <= maxOrder;
    if (!orderOk || n <= 0 || c < 0 || c > n || (powerOfTwo && n != (1 << layout.fftOrder))) return f;
    f.weights = blockWeightsOf(layout);
    if (!f.weights) return f;
    f.length = n;
    f.overlap = c;
    f.hop = n - c;
    f.fftOrder = layout.fftOrder;
    f.sampleRate = layout.sampleRate;
    f.heavy = n / 2 < c;
    return f;
}

}  // namespace velorin
