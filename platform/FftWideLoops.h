// The FFT kit's packing loops in 256-bit registers (not part of its
// interface): eight floats a step where the processor has AVX, each value
// from the same operations in the same order as the 128-bit loops, so the
// results are the same bits whichever form runs.
#pragma once

#include <emmintrin.h>

#include <atomic>

#include "platform/VectorForms.h"

namespace velorin::fftkit {

// The pair loops pin each sum in both forms (VectorForms.h).
using velorin::addKeepingFirst;
using velorin::addKeepingFirstWide;

// Whether the wide forms run (the processor and its system keep the
// 256-bit registers, and no test turned them off).
extern std::atomic<bool> wideLoops;
bool wideLoopsAvailable();

// dst[i] = src[i] * scale for i < count (any alignment); returns the
// values done (count rounded down to a multiple of 8).
int scaledCopyWide(float* dst, const float* src, int count, float scale);

// z[2j] = a[j], z[2j + 1] = b[j] for j < count rounded down to a multiple
// of 8 (z 32-byte aligned); returns the samples done.
int interleaveWide(const float* a, const float* b, float* z, int count);
// a[j] = z[2j], b[j] = z[2j + 1], likewise (z 32-byte aligned).
int deinterleaveWide(const float* z, float* a, float* b, int count);

// The pair forward's split of Z (n complex values) into the bins of A and
// B, four bins a step from bin 1 while the four stay below n/2; returns
// the next bin.
int pairSplitWide(const float* Z, int n, float* dstA, float* dstB);
// The pair inverse's join of A and B into Z = (A + i B) / n and its mirror,
// likewise; returns the next bin.
int pairJoinWide(const float* srcA, const float* srcB, int n, float scale, float* Z);

}  // namespace velorin::fftkit
