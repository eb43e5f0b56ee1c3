// Spectral limiting of a packed spectrum X to a reference spectrum Y: every
// complex bin of X is scaled by min(factor x |Y_k| / |X_k|, 1), so that no bin
// of X ends up above factor times the same bin of Y. Spectra are in the
// real FFT's CCS layout (bin k at floats 2k and 2k + 1); the forms below
// cover the bins below Nyquist, and limitNyquistToReference the Nyquist bin.
#pragma once

#include <cstdint>

namespace velorin {

// Bins 0 .. count/2 - 1 with the processor's reciprocal and
// reciprocal-square-root estimates (about 12 bits). A bin whose ratio is not
// a number (silent X and Y) keeps its value; a silent X stays silent. Eight
// bins a step in 256-bit registers where the processor has AVX, each bin
// with the operations and estimate instructions of the four-bin step
// (limitBins<kReferenceWide>), so the bits are the same.
void limitToReference(int32_t count, float* x, const float* y, float factor);

// The same bins, exact: X_k *= min((|Y_k| + 1e-8) x factor / (|X_k| + 1e-8), 1).
void limitToReferenceGuarded(int32_t count, float* x, const float* y, float factor);

// limitToReference over 256 floats: the 128 bins below Nyquist of a
// 256-point transform.
void limitToReference256(float* x, const float* y, float factor);

// limitToReference or limitToReferenceGuarded by the SSE switch.
void limitToReferenceBySwitch(int32_t count, float* x, const float* y, float factor);

// The real Nyquist value x (float N of an N-point spectrum):
// x *= min(factor x (|y| + 1e-8) / (|x| + 1e-8), 1).
void limitNyquistToReference(float* x, const float* y, float factor);

// limitToReferenceBySwitch over the n/2 complex bins of a spectrum in the
// kit's CCS layout, then its Nyquist value (x[n]) as limitNyquistToReference.
void limitToReferenceWithNyquist(int32_t n, float* x, const float* y, float factor);

// limitToReferenceWithNyquist over an n-point spectrum (n even, at least 2),
// then each of its n + 2 values times outScale, as the FFT kit's inverse
// multiplies its copy: with outScale = fkFftInvScale32 the spectrum is ready
// for fkFftInvScaledCCSToR32, whose samples then have the bits that
// fkFftInvCCSToR32 gives on the spectrum limitToReferenceWithNyquist leaves.
void limitToReferenceWithNyquistScaledOut(int32_t n, float* x, const float* y, float factor, float outScale);

}  // namespace velorin
