// Conversions between the sample and spectrum layouts that the FFT code
// moves data through, spectrum copies and tail clears, edge fades and the
// 256-sample frame windows.
//
// Layouts (floats):
//  - interleaved pairs: (channel 0, channel 1), n pairs in 2n floats;
//  - channel spectrum of an N-point real FFT: N/2 + 1 complex bins, real
//    before imaginary, N + 2 floats;
//  - two-channel spectrum: bin k of both channels side by side (re0, im0,
//    re1, im1), N/2 + 1 two-channel bins, 2N + 4 floats.
//
// Seven functions exist as a plain and a vector (SSE2, four floats per step)
// variant. The unsuffixed name picks one per call by testing useSse. The
// variants agree for counts that are multiples of 4, except that the vector
// spectrum conversions handle one bin more (bin N/2 + 1) and clearTailVector
// clears up to six floats more; buffers must have room for that. Where the
// processor has AVX, the vector channel conversions move eight pairs a
// step in 256-bit registers (the same bytes), the last group of four as
// before.
#pragma once

#include <cstdint>

#include "core/CpuFeatures.h"

namespace velorin {

// first[i] = source[2i], second[i] = source[2i + 1] for i < n pairs.
// Vector: groups of four pairs, the first 4*floor(n/4) pairs only.
void deinterleaveChannelsPlain(float* first, float* second, const float* source, int32_t n);
void deinterleaveChannelsVector(float* first, float* second, const float* source, int32_t n);

// destination[2i] = first[i], destination[2i + 1] = second[i] for i < n pairs.
void interleaveChannelsPlain(const float* first, const float* second, float* destination, int32_t n);
void interleaveChannelsVector(const float* first, const float* second, float* destination, int32_t n);

// Two-channel bin k = (bin k of first, bin k of second), k = 0 .. n/2 for an
// n-point transform. Vector: bins 0 .. 2*floor(n/4) + 1, four bins a step in
// 256-bit registers where the processor has AVX (the same values moved).
void interleaveSpectraPlain(const float* first, const float* second, float* destination, int32_t n);
void interleaveSpectraVector(const float* first, const float* second, float* destination, int32_t n);

// Bin k of first and second from two-channel bin k, k = 0 .. n/2.
void deinterleaveSpectraPlain(float* first, float* second, const float* source, int32_t n);
void deinterleaveSpectraVector(float* first, float* second, const float* source, int32_t n);

// Copies count two-channel bins (16 bytes each); nothing when count <= 0.
// Note the order: source before destination.
void copyComplexValuesPlain(int32_t count, const float* source, float* destination);
void copyComplexValuesVector(int32_t count, const float* source, float* destination);

// Copies count (>= 0) two-channel bins, then clears two-channel bin count.
// Note the order: destination before source.
void copyComplexValuesZeroEndPlain(int32_t count, float* destination, const float* source);
void copyComplexValuesZeroEndVector(int32_t count, float* destination, const float* source);

// Clears floats n + 2 .. n*m + 1 (nothing when n*m + 1 < n + 2): the bins a
// zero-padded inverse transform of n*m points must not see.
void clearTailPlain(int32_t n, int32_t m, float* buffer);
// Clears floats n + 2 and n + 3, then the 16-byte groups floor(n/4) + 1 ..
// floor(n*m/4) + 1 (for multiples of 4: floats n + 2 .. n*m + 7).
void clearTailVector(int32_t n, int32_t m, float* buffer);

inline void deinterleaveChannels(float* first, float* second, const float* source, int32_t n)
{
    if (useSse)
        deinterleaveChannelsVector(first, second, source, n);
    else
        deinterleaveChannelsPlain(first, second, source, n);
}

inline void interleaveChannels(const float* first, const float* second, float* destination, int32_t n)
{
    if (useSse)
        interleaveChannelsVector(first, second, destination, n);
    else
        interleaveChannelsPlain(first, second, destination, n);
}

inline void interleaveSpectra(const float* first, const float* second, float* destination, int32_t n)
{
    if (useSse)
        interleaveSpectraVector(first, second, destination, n);
    else
        interleaveSpectraPlain(first, second, destination, n);
}

inline void deinterleaveSpectra(float* first, float* second, const float* source, int32_t n)
{
    if (useSse)
        deinterleaveSpectraVector(first, second, source, n);
    else
        deinterleaveSpectraPlain(first, second, source, n);
}

inline void copyComplexValues(int32_t count, const float* source, float* destination)
{
    if (useSse)
        copyComplexValuesVector(count, source, destination);
    else
        copyComplexValuesPlain(count, source, destination);
}

inline void copyComplexValuesZeroEnd(int32_t count, float* destination, const float* source)
{
    if (useSse)
        copyComplexValuesZeroEndVector(count, destination, source);
    else
        copyComplexValuesZeroEndPlain(count, destination, source);
}

inline void clearTail(int32_t n, int32_t m, float* buffer)
{
    if (useSse)
        clearTailVector(n, m, buffer);
    else
        clearTailPlain(n, m, buffer);
}

// Fades (lengths in floats of one channel). The window has len entries: its
// first fadeLen entries are the rising edge, its last fadeLen the falling one.
// Samples 0 .. fadeLen-1 are source * window[i] when fadeIn, samples
// len-fadeLen .. len-1 source * window[i] when fadeOut, the rest copied.
void copyWithEdgeFades(float* destination, const float* source, int32_t len, int32_t fadeLen, bool fadeIn,
                       bool fadeOut, const float* window);
// The same with the source argument first.
void copyWithEdgeFadesSourceFirst(const float* source, float* destination, int32_t len, int32_t fadeLen,
                                  bool fadeIn, bool fadeOut, const float* window);
// The overlap-add form (source first): samples 0 .. fadeLen-1 are added as
// source * window[i] when fadeIn, else copied; the middle is copied; samples
// len-fadeLen .. len-1 are stored as source * window[i] when fadeOut, else
// copied, for the next frame to add to.
void overlapAddWithEdgeFades(const float* source, float* destination, int32_t len, int32_t fadeLen,
                             bool fadeIn, bool fadeOut, const float* window);
// copyWithEdgeFades with len = 1,024.
void copyWithEdgeFades1024(float* destination, const float* source, int32_t fadeLen, bool fadeIn,
                           bool fadeOut, const float* window);

// A 256-sample frame in two halves of 128: each half is multiplied by
// window[i] when its flag is set, else copied.
void windowBlock256(float* destination, const float* source, bool windowFirst, bool windowSecond,
                    const float* window);
// First half: destination[i] += source[i] * window[i] when addFirst, else
// destination[i] = source[i]. Second half: destination[i] = source[i] *
// window[i] when windowSecond, else source[i].
void overlapAddBlock256(const float* source, float* destination, bool addFirst, bool windowSecond,
                        const float* window);

}  // namespace velorin
