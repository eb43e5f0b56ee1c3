// Signal-processing kit: real FFTs of power-of-two order, real DFTs of any
// length and 64-byte aligned allocation. Backed by FFTW3.
//
// Spectrum layouts (N = transform length):
//  - CCS: complex conjugate-symmetric, N/2+1 complex bins from DC to Nyquist,
//    real before imaginary, 2*(N/2+1) floats (N+2 for even N, N+1 for odd N).
//    The inverse transforms ignore the imaginary parts of DC and Nyquist.
//  - Perm: N floats; the first pair holds DC and Nyquist (both real), then
//    re/im of bins 1..N/2-1.
// The forward transforms are unscaled; the inverse transforms divide by N, so
// forward then inverse returns the input.
//
// Specs are created once (planner calls are serialised inside the kit, so a
// lane thread may create one, but never on the per-block path) and then
// shared read-only by any number of threads. Plans are the kit's fixed plans
// (FftWisdom.h), or FFTW_ESTIMATE's where none covers the transform:
// creation is quick and deterministic, and every run computes bit-identical
// results. Each caller passes its own work buffer of at least the size
// reported by the size query (any alignment). Source and destination may be
// the same buffer (in-place); they must not overlap otherwise. A CCS buffer
// used in place must hold 2*(N/2+1) values. The sources of out-of-place
// transforms are never changed.
//
// Speed: arrays that are 16-byte aligned (fkMalloc gives 64) run the SIMD
// plans directly; other arrays are staged through the work buffer (one extra
// copy). Powers of two and even DFT lengths whose prime factors are at most
// 13 use SIMD code; other DFT lengths use FFTW's scalar halfcomplex code.
// No transform call allocates, locks or makes a system call, except a DFT
// whose length has a prime factor above about 170 (FFTW then runs Rader's
// algorithm, which allocates on every call).
#pragma once

#include <cstddef>
#include <cstdint>

namespace velorin {

enum FkStatus : int {
    fkOk = 0,
    fkNullPtrErr = -8,
    fkSizeErr = -6,
    fkMemAllocErr = -9,
    fkFftOrderErr = -15,
};

struct FkFftSpec32;      // real FFT, single precision
struct FkFftSpec64;      // real FFT, double precision
struct FkDftSpec32;      // real DFT of any length, single precision
struct FkDftSpec64;      // real DFT of any length, double precision
struct FkFftPairSpec32;  // two real FFTs of one order at once, single precision

constexpr int kFkMinOrder = 1;
constexpr int kFkMaxOrder = 16;

// One-time initialisation of the kit (idempotent, thread-safe).
void fkInit();

// 64-byte aligned allocation; returns null on failure (no message).
void* fkMalloc(size_t bytes);
float* fkMallocFloat(size_t count);
double* fkMallocDouble(size_t count);
void fkFree(void* p);

// For testing failure paths: the next count spec creations (of any kind) fail
// with fkMemAllocErr. 0 turns it off.
void fkFailNextSpecInits(int count);

// The packing and scaling loops around the transforms run eight floats a
// step where the processor has AVX, four otherwise, with the same bits. For
// testing: false keeps them at four, true returns them to what the processor
// allows; the result is whether the wide forms now run.
bool fkUseWideLoops(bool on);

// Power-of-two real FFT, orders 1..16.
FkStatus fkFftGetSize32(int order, int* specBytes, int* initBytes, int* workBytes);
FkStatus fkFftInit32(FkFftSpec32** spec, int order);
void fkFftFree32(FkFftSpec32* spec);
int fkFftOrder32(const FkFftSpec32* spec);
FkStatus fkFftFwdRToCCS32(const float* src, float* dst, const FkFftSpec32* spec, uint8_t* work);
FkStatus fkFftInvCCSToR32(const float* src, float* dst, const FkFftSpec32* spec, uint8_t* work);
// The inverse's 1/n folded into the caller's last pass over the spectrum:
// src holds the CCS spectrum already multiplied by fkFftInvScale32 (value
// by value, as fkFftInvCCSToR32 scales its copy, so the output bits are
// the same) and is destroyed; the first count (1..n) output samples go to
// dst. Saves the scaled copy; src and dst may be the same array.
float fkFftInvScale32(const FkFftSpec32* spec);
// dst[i] = src[i] * scale for i < count: the product the inverses make of
// their input's copy, for a caller that takes the 1/n in a pass of its own;
// src and dst may be the same array.
void fkScaledCopy32(const float* src, float* dst, int count, float scale);
FkStatus fkFftInvScaledCCSToR32(float* src, float* dst, int count, const FkFftSpec32* spec, uint8_t* work);
FkStatus fkFftFwdRToPerm32(const float* src, float* dst, const FkFftSpec32* spec, uint8_t* work);
FkStatus fkFftInvPermToR32(const float* src, float* dst, const FkFftSpec32* spec, uint8_t* work);

FkStatus fkFftGetSize64(int order, int* specBytes, int* initBytes, int* workBytes);
FkStatus fkFftInit64(FkFftSpec64** spec, int order);
void fkFftFree64(FkFftSpec64* spec);
FkStatus fkFftFwdRToCCS64(const double* src, double* dst, const FkFftSpec64* spec, uint8_t* work);
FkStatus fkFftInvCCSToR64(const double* src, double* dst, const FkFftSpec64* spec, uint8_t* work);
int fkFftOrder64(const FkFftSpec64* spec);
FkStatus fkFftFwdRToPerm64(const double* src, double* dst, const FkFftSpec64* spec, uint8_t* work);
FkStatus fkFftInvPermToR64(const double* src, double* dst, const FkFftSpec64* spec, uint8_t* work);

// Two real transforms of one power-of-two order (1..16) as one complex
// transform of the same length (a + i b): much faster than two real calls,
// with results equal to theirs up to rounding, not bit for bit. Spectra in
// the CCS layout (N + 2 values each; the inverse ignores the imaginary parts
// of DC and Nyquist); the inverse divides by N. Any alignment; sources and
// destinations may be the same buffers (A's source may even be B's
// destination); the work buffer holds the size query's bytes. No call
// allocates, locks or makes a system call.
FkStatus fkFftPairGetSize32(int order, int* specBytes, int* workBytes);
FkStatus fkFftPairInit32(FkFftPairSpec32** spec, int order);
void fkFftPairFree32(FkFftPairSpec32* spec);
int fkFftPairOrder32(const FkFftPairSpec32* spec);
FkStatus fkFftPairFwdRToCCS32(const float* srcA, const float* srcB, float* dstA, float* dstB,
                              const FkFftPairSpec32* spec, uint8_t* work);
FkStatus fkFftPairInvCCSToR32(const float* srcA, const float* srcB, float* dstA, float* dstB,
                              const FkFftPairSpec32* spec, uint8_t* work);

// The complex transform of a pair spec itself: N complex values,
// interleaved (real before imaginary), forward unscaled, inverse divided
// by N. Any alignment, in place or not; the forward may overwrite its
// source when the two are distinct.
FkStatus fkFftPairFwdCToC32(const float* src, float* dst, const FkFftPairSpec32* spec, uint8_t* work);
FkStatus fkFftPairInvCToC32(const float* src, float* dst, const FkFftPairSpec32* spec, uint8_t* work);
// The complex inverse with its 1/N folded into the caller's own passes:
// src holds the N complex values already multiplied by fkFftPairInvScale32
// (value by value, as fkFftPairInvCToC32 scales its copy, so the output
// bits are the same; a value of +0 needs no multiply) and is not changed.
// Saves the scaled copy; any alignment, in place or not.
float fkFftPairInvScale32(const FkFftPairSpec32* spec);
FkStatus fkFftPairInvScaledCToC32(const float* src, float* dst, const FkFftPairSpec32* spec, uint8_t* work);

// Real DFT of any length >= 1 (CCS layout: bins 0..length/2, 2*(length/2+1) floats).
FkStatus fkDftGetSize32(int length, int* specBytes, int* initBytes, int* workBytes);
FkStatus fkDftInit32(FkDftSpec32** spec, int length);
void fkDftFree32(FkDftSpec32* spec);
int fkDftLength32(const FkDftSpec32* spec);
FkStatus fkDftFwdRToCCS32(const float* src, float* dst, const FkDftSpec32* spec, uint8_t* work);
FkStatus fkDftInvCCSToR32(const float* src, float* dst, const FkDftSpec32* spec, uint8_t* work);

FkStatus fkDftGetSize64(int length, int* specBytes, int* initBytes, int* workBytes);
FkStatus fkDftInit64(FkDftSpec64** spec, int length);
void fkDftFree64(FkDftSpec64* spec);
FkStatus fkDftFwdRToCCS64(const double* src, double* dst, const FkDftSpec64* spec, uint8_t* work);
FkStatus fkDftInvCCSToR64(const double* src, double* dst, const FkDftSpec64* spec, uint8_t* work);
int fkDftLength64(const FkDftSpec64* spec);

}  // namespace velorin
