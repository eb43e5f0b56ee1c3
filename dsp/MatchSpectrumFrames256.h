// Spectral matching of a signal to a reference in 256-sample frames at a hop
// of 128: every bin of the signal is limited to `factor` times the magnitude
// of the same bin of the reference, and the frames are overlap-added back.
#pragma once

#include <cstdint>

namespace velorin {

// Floats of each of the two work frames (a 256-point spectrum needs 258; the
// second frame starts on a 64-byte boundary after the first).
constexpr int32_t kMatchFrameFloats = 272;

// work: two frames of kMatchFrameFloats floats, one after the other.
// windows: the 256-entry window of the frame halves (windowBlock256).
// fftWork: the kit's FFT work buffer. Frames start at 0, 128, ... up to
// count - 256; fewer than 256 samples process nothing and write nothing.
// The bins below Nyquist are limited by limitToReference256 or its exact
// form (by the SSE switch), the Nyquist bin by limitNyquistToReference
// (limitToReferenceWithNyquistScaledOut, the inverse's 1/n taken there).
// The work frames' contents are left undefined.
void matchSpectrumFrames256(float* work, int32_t count, const float* signal, const float* reference,
                            float* output, const float* windows, float factor, uint8_t* fftWork);

}  // namespace velorin
