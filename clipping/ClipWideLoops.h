// Loops of the clip stages in 256-bit registers where the processor has
// AVX, each with the bits of its four-lane form:
//  - the SSE2 ceiling and reference limits of packed spectra (limitBins
//    with a ceiling row or a reference spectrum and the processor's
//    estimates, dsp/BinLimiters.h) eight bins a step:
//    each bin's operations as the four-bin form takes them, the same
//    estimate instructions lane by lane; the last bins (fewer than eight)
//    as the four-bin form takes them;
//  - the frame rows' band levels thirty-two windows a step, each window's
//    sum in ascending bin order from +0 as the one-window rule adds it;
//  - the clamps and the soft-clip step over a base-rate signal (softClipStepWide's
//    four-lane rules, ClipKernels.h) eight samples a step, the same
//    operations and reciprocal estimates lane by lane;
//  - the highs' shortfall spread into the high band and the band sum;
//  - the band floors' histogram levels;
//  - the low band envelope's clipped energies, eight levels a sample;
//  - the highs' segment energies, eight segments a register (four in the
//    three-operand encoding for a group of four);
//  - the mid-high stage's contribution rows;
//  - the bass clamp's window levels, eight windows a register, and its
//    segment envelope eight samples a step;
//  - the clip iterations' sub-block energies, eight sub-blocks a register.
#pragma once

#include <xmmintrin.h>

#include <cstdint>

namespace velorin {

// The energies of 4 * Groups whole segments from s on, side by side: each
// lane adds the 64 squares of its segment in sample order, the squares of
// four neighbouring samples of four segments turned from rows into lanes.
// Two groups keep two chains of additions in flight. Inlined where it is
// called, so a caller compiled for AVX takes it in the three-operand
// encoding (no register copies), with the same operations.
template <int32_t Groups>
inline __attribute__((always_inline)) void segmentEnergiesFour(const float* w, const float* x, int32_t s,
                                                               float* out)
{
    __m128 e[Groups];
    for (int32_t g = 0; g < Groups; ++g) e[g] = _mm_set1_ps(0.001f);
    const int32_t base = 32 * s - 16;
    for (int32_t j = 0; j < 64; j += 4) {
        for (int32_t g = 0; g < Groups; ++g) {
            __m128 r[4];
            for (int32_t t = 0; t < 4; ++t) {
                const int32_t i = base + 32 * (4 * g + t) + j;
                const __m128 p = _mm_mul_ps(_mm_loadu_ps(w + i), _mm_loadu_ps(x + i));
                r[t] = _mm_mul_ps(p, p);
            }
            _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
            for (int32_t t = 0; t < 4; ++t) e[g] = _mm_add_ps(e[g], r[t]);
        }
    }
    for (int32_t g = 0; g < Groups; ++g) _mm_storeu_ps(out + s + 4 * g, e[g]);
}

// Whether the wide forms run: the processor has AVX and they are not
// switched off. For testing: false keeps the four-lane forms, true returns
// to what the processor allows; the result is whether the wide forms now run.
bool useWideClipLoops(bool on);
bool wideClipLoopsRun();

// limitBins<kCeilingUnscaledWide or kCeilingScaledWide (scaled), ScaleOut>
// bit for bit; call only where wideClipLoopsRun().
void limitCeilingWide(int32_t n, float* x, const float* ceiling, float factor, bool scaled);
void limitCeilingWideScaledOut(int32_t n, float* x, const float* ceiling, float factor, float outScale,
                               bool scaled);

// limitBins<kReferenceWide> (the limit f |Y_k| from the reference spectrum
// y) bit for bit, eight bins a step; call only where wideClipLoopsRun().
void limitToReferenceEight(int32_t n, float* x, const float* reference, float factor);

// The band level of windows k = 0 .. count - 1: level[k] = sqrt(power[k] +
// power[k + 1] + ... + power[k + width - 1]), the sum from +0 in that order.
// Returns the windows done (a multiple of 32); call only where
// wideClipLoopsRun().
int32_t bandLevelsWide(const float* power, int32_t count, int32_t width, float* level);

// The four-lane clamps of a base-rate signal (clampCopyToEnvelopeWide,
// clampToEnvelopeWide with dst = src, clampWithResidualWide) eight samples
// a step over start, start + 8, ... while eight remain before end; they
// return the first sample not done. Call only where wideClipLoopsRun().
int32_t clampCopyEight(const float* src, const float* e, float* dst, int32_t start, int32_t end, float x,
                       float pos, float neg);
int32_t clampWithResidualEight(float* p, const float* e, float* w, int32_t start, int32_t end, float x,
                               float pos, float neg);

// softClipStepWide's four-lane step over samples start, start + 8, ... while
// eight remain before end; returns the first sample not done. Call only
// where wideClipLoopsRun().
int32_t softClipStepEight(float* p, const float* e, float* w, int32_t start, int32_t end, float x, float pos,
                          float neg, float s);

// The band floors' level counts: for bins k, k + 1, ... while eight remain
// up to hi (inclusive), the level of row[2 bin] against g as the band
// floors' four-bin count takes it, counted in part[0 .. 3][level] (two bins
// a row a step). Returns the first bin not counted. Call only where
// wideClipLoopsRun().
constexpr int32_t kFloorLevelRow = 40;
int32_t countFloorLevelsEight(uint16_t (*part)[kFloorLevelRow], const float* row, int32_t k, int32_t hi,
                              float g);

// The clipped energies of the low band envelope's level search: sums[c] =
// 1 + the sum over i < n, in order, of min(|x_i|, scales[c] w_i)^2 (|x_i|
// only where it is below; a not-a-number gives the product) for the eight
// scales; with y, *squares = 1 + the sum of y_i^2 in order. Call only
// where wideClipLoopsRun().
void clippedEnergiesWide(const float* x, const float* w, int32_t n, const float* scales, float* sums,
                         const float* y, float* squares);

// The energies of count (4, 8 or 16) whole segments from s: out[s + t] =
// 0.001 + the sum of (w_i x_i)^2 over the 64 samples from 32 (s + t) - 16
// on, in sample order (the caller sees that they lie within its rows);
// four segments a register in the three-operand encoding for 4, eight a
// 256-bit register for 8 and 16. Call only where wideClipLoopsRun().
void wholeSegmentEnergiesWide(const float* w, const float* x, int32_t s, int32_t count, float* out);

// The bass clamp's window levels, eight windows a step while eight remain
// of windows: window k's sums over the 50 samples from 25 k, from 0.001 in
// sample order, of (a_i / e_i)^2, (b_i / e_i)^2 and a_i^2 (each quotient
// as a_i (1 / e_i)), u[k] and v[k] the roots of the first two, *loudest =
// std::max(*loudest, root of the third) in window order. Returns the
// windows done (a multiple of eight); the caller sees that the windows lie
// within its rows. Call only where wideClipLoopsRun().
int32_t bassWindowLevelsEight(const float* e, const float* a, const float* b, int32_t windows, float* u,
                              float* v, float* loudest);

// The clip iterations' sub-block energies of eight sub-blocks of m samples
// (a multiple of eight): weighted[b] = the sum from +0 of (x_i g_i)^2 and
// plain[b] of x_i^2 over the samples b m .. b m + m - 1, in sample order,
// a sub-block a lane. Call only where wideClipLoopsRun().
void subBlockEnergiesEight(const float* x, const float* g, int32_t m, float* weighted, float* plain);

// The bass clamp's segment envelope over segments k = 1 .. segments: for
// the 25 samples i = 12 + 25 k + j, with w = 0.04 j, l = e_i ((1 - w) g_k
// + w g_(k+1)) and q_i = std::clamp(q_i, -l, l) (std::min(std::max(q_i,
// -l), l)), eight samples a step, the last one alone. Call only where
// wideClipLoopsRun().
void clampToSegmentGainsEight(float* q, const float* e, const float* g, int32_t segments);

// The mid-high stage's contribution rows at the base rate: with e =
// envelopeScale envelope_i and c(x) = std::min(std::max(x, -e), e), all =
// c(((w + b) + m) + h), high = all - c((w + b) + m), upper = c((b + m) + h)
// - c(b + m), mid = all - c((w + b) + h) for w, b, m, h the work, second,
// third and fourth bands; eight samples a step while eight remain of n.
// Returns the first sample not done. Call only where wideClipLoopsRun().
struct MidHighContributions {
    const float* work;
    const float* second;
    const float* third;
    const float* fourth;
    const float* envelope;
    float envelopeScale;
    float* high;
    float* upper;
    float* mid;
};
int32_t midHighContributionsEight(const MidHighContributions& rows, int32_t n);

// The highs' shortfall spread over a block of n samples (a multiple of 32):
// x = shortfall[0] for samples 0 .. 15, then from sample 16 + 32 j + k
// (k < 32) x = fall[k] shortfall[j] + rise[k] shortfall[j + 1]; high +=
// (x band) gain, sum = ((first + second) + third) + high, clamped with
// clamp to [-(e s lower), e s upper] for e the envelope and s its scale.
struct HighBandSpread {
    const float* shortfall;
    const float* fall;
    const float* rise;
    const float* band;
    float gain;
    float* high;
    const float* first;
    const float* second;
    const float* third;
    float* sum;
    bool clamp;
    const float* envelope;
    float envelopeScale;
    float upper;
    float lower;
};

// The spread of rows eight samples a step, each lane the four-lane loop's
// operations; returns 1 | 2 as the high rows, and (with clamp) the clamped
// sums, are bit for bit what they were before. Call only where
// wideClipLoopsRun().
int32_t spreadIntoHighBandEight(const HighBandSpread& rows, int32_t n);

// The gate's safety clamp (clampToLargestMagnitude): m = 4 max(1, |x_i|
// over i < n, a not-a-number passed over), then x_i = std::clamp(x_i,
// -e_i m, e_i m) (std::min(std::max(x_i, lo), hi): a negative bound gives
// the upper one), eight samples a step, the rest one by one. Call only
// where wideClipLoopsRun().
void clampToMagnitudeBoundWide(float* x, const float* envelope, int32_t n);

}  // namespace velorin
