// The tonality limit of a clip stage's curve gains: where the block's
// spectrum holds narrow peaks (a tone stands above the bins around it) the
// equaliser curve's extra gain is held back, so that the curve does not
// lift the distortion of tonal material.
#pragma once

#include <cstdint>

namespace velorin {

// magnitude[0 .. n/2]: |X_k| of the block's n-point spectrum at rate fs.
// tonalRatio[k] (k = 0 .. n/2) gets the sum of the magnitudes within d bins
// of k over the rest of the sum within w bins (w = max(2, 250 Hz in bins)),
// 0 where the windows do not fit; curveGain[k] gets 1 + curveValues[k]
// times the larger of the upward and the downward limit walks, each
// limited by limitBase - ratio x sensitivity (the downward one by the
// ratio peak between 300 Hz and 5 kHz instead) and rising back by
// 0.0025 / (bins per Hz) a bin.
void limitCurveByTonality(const float* magnitude, int32_t n, float fs, float sensitivity, float limitBase,
                          const float* curveValues, float* tonalRatio, float* curveGain);

}  // namespace velorin
