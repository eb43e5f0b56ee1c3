// Weighting of a bin range of two spectra by a per-bin gain curve: the step
// the band splits of the noise gate, the old multiband and the stereo boost
// core are built from.
//
// Spectra are N/2 + 1 complex bins, real before imaginary (bin k at floats
// 2k and 2k + 1); the gain curve holds one real gain per bin, indexed by bin.
// For k in [start, end): outA[k] = inA[k] x gains[k], outB[k] = inB[k] x
// gains[k]; nothing when start >= end. Inputs are never changed.
#pragma once

#include <cstdint>

#include "core/CpuFeatures.h"

namespace velorin {

// Any range, any alignment.
void applyBinGainsPlain(int32_t start, int32_t end, const float* gains, const float* inA, const float* inB,
                        float* outA, float* outB);

// Whole groups of four bins from start while a group's first bin is below
// end, with aligned SSE2 loads and stores: start must be a multiple of four
// and the five arrays 16-byte aligned. With end a multiple of four it writes
// exactly the bins of the range, like the plain form; otherwise it writes on
// to the end of the last group (the callers' arrays have room for it).
void applyBinGainsVector(int32_t start, int32_t end, const float* gains, const float* inA, const float* inB,
                         float* outA, float* outB);

// The form the effective SSE switch selects, per call.
inline void applyBinGains(int32_t start, int32_t end, const float* gains, const float* inA, const float* inB,
                          float* outA, float* outB)
{
    if (useSse)
        applyBinGainsVector(start, end, gains, inA, inB, outA, outB);
    else
        applyBinGainsPlain(start, end, gains, inA, inB, outA, outB);
}

}  // namespace velorin
