// Limits of a packed spectrum against a reference spectrum, bin by bin:
// bin k of x is scaled by min(1, factor * |Y_k| / |X_k|) (see BinLimiters.h
// for the family). The Nyquist bin is not touched.
#pragma once

#include <cstdint>

namespace velorin {

// Exact form with guards: min(1, factor * (|Y_k| + 1e-8) / (|X_k| + 1e-8))
// over bins 0 .. n/2 - 1 (nothing for n < 2).
void limitToReferenceGuarded(int32_t n, float* x, const float* reference, float factor);

// SSE2 form with the processor's estimates: min(1, factor * |Y_k| / |X_k|)
// over bins 0 .. n/2 - 1 (nothing for n <= 3).
void limitToReference(int32_t n, float* x, const float* reference, float factor);

// limitToReference on two 256-point spectra (bins 0 .. 127).
void limitToReference256(float* x, const float* reference, float factor);

// The chosen form by the SSE switch, followed by the Nyquist bin limited on
// its real part: x_N *= min(1, factor * (|y_N| + 1e-8) / (|x_N| + 1e-8)).
void limitToReferenceWithNyquist(int32_t n, float* x, const float* reference, float factor);

} // namespace velorin
