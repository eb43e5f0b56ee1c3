// Small helpers shared by the spectral worker's sources: in-place and
// out-of-place real transforms of a given order through the shared specs,
// and conversions of frequencies to bin numbers that stay finite.
#pragma once

#include <emmintrin.h>
#include <immintrin.h>

#include <cmath>
#include <cstdint>

#include "core/FftSpecs.h"
#include "modules/spectral/MagnitudeFrames.h"

namespace velorin {
struct SpectralMixSpan;
}

namespace velorin::spectral_worker {

inline void forwardFft(const float* src, float* dst, int32_t order, uint8_t* work)
{
    fkFftFwdRToCCS32(src, dst, fftSpec(order), work);
}

inline void inverseFft(const float* src, float* dst, int32_t order, uint8_t* work)
{
    fkFftInvCCSToR32(src, dst, fftSpec(order), work);
}

// The inverse of a spectrum already multiplied by inverseScale(order) value
// by value (the bits of inverseFft's own scaled copy); src is destroyed.
inline float inverseScale(int32_t order)
{
    return fkFftInvScale32(fftSpec(order));
}

inline void inverseScaledFft(float* src, float* dst, int32_t order, uint8_t* work)
{
    fkFftInvScaledCCSToR32(src, dst, 1 << order, fftSpec(order), work);
}

// trunc(x) as an int, with a value that is not a number or out of range
// held inside +-2^30.
inline int32_t truncBin(double x)
{
    if (!(x == x)) return 0;
    if (x > 1073741824.0) return 1073741824;
    if (x < -1073741824.0) return -1073741824;
    return static_cast<int32_t>(x);
}

inline int32_t clampInt(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

// Pair j of a packed spectrum times w (both parts).
inline void scalePair(float* spectrum, int32_t j, float w)
{
    spectrum[2 * j] *= w;
    spectrum[2 * j + 1] *= w;
}

inline void addPair(float* dst, const float* src, int32_t j, float w)
{
    dst[2 * j] += w * src[2 * j];
    dst[2 * j + 1] += w * src[2 * j + 1];
}

}  // namespace velorin::spectral_worker

namespace velorin::spectral_worker {

// The limit curve of one frame (bins 0 .. a - 1, entry a written too): each
// bin's limit keeps the shaped magnitude S under the larger of twice the
// analysis magnitude A and the peak of the window of `width` bins below it
// (over A and limit x R), capped; the window sums of limit x R may fall
// freely but rise only as far as the analysis sums or the held value allow,
// corrected at the window centre. With `boost` also the octave boost per bin.
// limitCurvePass gives limitCurvePassPlain's bits (one bin at a time),
// faster.
void limitCurvePass(const float* analysis, const float* reference, const float* shaped, float* limit,
                    float* boost, int32_t a, int32_t width, float cap);
void limitCurvePassPlain(const float* analysis, const float* reference, const float* shaped, float* limit,
                         float* boost, int32_t a, int32_t width, float cap);

// spread[j] (j = 0 .. n) the largest of ratio[j + d] x (17 - |d|) / 17 over
// d = -16 .. 16 within 0 .. n, taken from d = -16 up. spreadRatios gives
// spreadRatiosPlain's bits, faster.
void spreadRatios(const float* ratio, float* spread, int32_t n);
void spreadRatiosPlain(const float* ratio, float* spread, int32_t n);

// The peak-hold spread of a frame's log powers at the scales l = 1 .. 39:
// variation[l] = sqrt(l) x the total variation over bins l + 1 .. nb - 1 of
// the peak of logPower over the l bins from each bin up (log powers from nb
// up count as 0; they are at least +0 and never NaN). logPower holds bins
// 0 .. nb - 1 and room for kVariationPadding more, which scaleVariations
// clears; peak is scratch of a + 1 floats (nb <= a). scaleVariations gives
// scaleVariationsPlain's bits, faster; `wide` (where the processor has AVX2:
// variationLanesRun) takes eight scales a register in place of four.
inline constexpr int32_t kVariationScales = 39;
inline constexpr int32_t kVariationPadding = kVariationScales + 8;
bool variationLanesRun();
void scaleVariations(float* logPower, int32_t nb, float* peak, float* variation,
                     bool wide = variationLanesRun());
void scaleVariationsPlain(const float* logPower, int32_t nb, int32_t a, float* peak, float* variation);

// A detection score fit for use: NaN, infinities and magnitudes of 4e27 and
// more give 1; the rest is held at or above -3.9e27.
float safeScore(float score);

// values[0 .. count - 1] into descending order, sortDescending's result
// (the same values in the same places), faster for numbers from +0 to
// +inf: a radix sort of their bit patterns.
void sortMagnitudesDescending(float* values, int32_t count);

// The magnitude sort's form for 513 values where the 256-bit registers run
// (wideFormsRun) and MXCSR does not flush subnormal inputs: a sorting
// network of the first 512, the last value put in place after. The same
// result as sortMagnitudesDescending; false, with values untouched, where
// it does not run (another count, a sign bit or NaN among the values).
bool sortMagnitudesWide(float* values, int32_t count);

// The hole filler's frame loops eight values a step in 256-bit registers
// (wideFormsRun), each returning how many values it did (the callers' loops
// take the rest): toA = (blockWindow x frameWindow) x a and toB likewise
// with b; toB alone; out[k] = frame[k] x frameWindow[k] x norm[k] + out[k]
// for k below fresh and without the sum from there. The products in that
// order and the sum with the new product as its first operand (where both
// are NaN the result is the product's), as the compiled 128-bit loops have
// them.
int32_t windowTwoFramesWide(const float* blockWindow, const float* frameWindow, const float* a,
                            const float* b, float* toA, float* toB, int32_t count);
int32_t windowFrameWide(const float* blockWindow, const float* frameWindow, const float* b, float* toB,
                        int32_t count);
int32_t overlapAddFrameWide(const float* frame, const float* frameWindow, const float* norm, float* out,
                            int32_t fresh, int32_t count);

// The magnitude sort of a ring frame from the magnitude sort of the same
// hop's magnitudes: sorted holds 513 values in descending order, one of
// them `removed`; frame[0 .. 512] gets the descending order of scale x each
// other value and `added` (the frame's own last bin), the bit patterns
// sortMagnitudesDescending gives them, as x -> scale x keeps the order for
// a scale above 0. False, with frame untouched, where that does not hold:
// a scale not above 0 or not finite, a value with a sign bit or NaN,
// `removed` not among the values.
bool scaledSortedFrame(const float* sorted, float removed, float added, float scale, float* frame);

// The knee of 513 magnitudes sorted in descending order: the first j of
// 28 .. 491 where w[j + 4] / max(w[j + 20], 1e-4) is largest and above 0,
// else 0.
int32_t kneeOfSorted(const float* w);

// The band loops' 256-bit forms, where the processor and its system keep
// those registers (wideFormsRun): dst = |src| (the sign bit cleared) 32
// floats a step, and x = the signed square root of x y (0 for 0 and NaN)
// eight a step; each returns the values done (count rounded down to a
// multiple of 32 or 8), the same bits as the 128-bit and scalar forms.
bool wideFormsRun();
// A frame's magnitude rows: an[k] and sh[k] the refined magnitudes of bin
// k of the spectra x and y (interleaved), ref[k] an[k] below split and
// sh[k] from there, bins 0 .. n - 1; four bins a step, or with wide eight
// where wideFormsRun() holds and the bins are not NaN (the same bits).
// refinedMagnitudesAt's values of bins 0 .. n - 1 into out eight bins a
// step (where wideFormsRun() holds) while eight remain and none of their
// values is NaN; returns the first bin left (a multiple of 8).
int32_t refinedMagnitudeRowWide(const float* spectrum, float* out, int32_t n);
// The same magnitudes stored in row, or with add added to it (the row's
// value the sum's first operand, as addKeepingFirst), the same bins.
int32_t magnitudesIntoRowWide(float* row, const float* spectrum, int32_t n, bool add);
// The whole row so: eight bins a step with wide (where the wide form
// runs), then four, then one (row[k] + v, the row's value first).
void magnitudesIntoRow(float* row, const float* spectrum, int32_t n, bool add, bool wide);
void frameMagnitudeRows(const float* x, const float* y, float* an, float* sh, float* ref, int32_t n,
                        int32_t split, bool wide);
// The calibration's noise generator (the range of the C library's rand):
// one draw from state (two steps of its linear congruence), and count
// draws times window[i] into x eight a step where the processor has AVX2
// (noiseLanesRun), each lane its own draw's state; the wide form returns
// the values made (count rounded down to a multiple of 8) and leaves
// state as that many draws leave it, the bits of the draws one by one.
float noiseDraw(uint32_t& state);
bool noiseLanesRun();
int32_t windowedNoiseWide(uint32_t& state, const float* window, float* x, int32_t count);
int32_t rectifiedCopyWide(const float* src, float* dst, int32_t count);
int32_t signedRootsWide(float* x, const float* y, int32_t count);
// The overlap reduction's factors: bin k of the spectrum g2 (interleaved)
// times 1 - min(max(0, |x| - |x - g|) / (|g| + 1e-9), 1) in doubles,
// rounded to float, x the input's spectrum. The pair form takes bins k ..
// h - 1 two a step, the wide one (where AVX is kept: wideFormsRun) bins 0
// .. h - 1 four a step, with the pair form's bits; each returns the first
// bin it left.
int32_t reduceOverlapPairs(const float* xin, float* g2, int32_t k, int32_t h);
int32_t reduceOverlapWide(const float* xin, float* g2, int32_t h);

// The band pairs' mix: g's pairs from .. to - 1 += the span's weights x
// band A's (bandB false) or band B's part of the pair spectrum Z of m
// points, A[j] = (Z[j] + conj Z[m - j]) / 2, B[j] = (Z[j] - conj Z[m - j]) /
// 2i. wide lets the four-bin 256-bit step run where wideFormsRun() holds;
// false keeps the 128-bit two-bin step. The same bits either way.
// The band pairs' placing: band A's (bandB false) or band B's kernel-shaped
// bins p + k of the input spectrum x, k = 0 .. w up to h, added into the
// complex spectrum z of m points (band A: z[j] += v, z[m - j] += conj v;
// band B: z[j] += i v, z[m - j] += i conj v). wide as for the mix.
void placeBand(float* z, const float* x, const float* k0, int32_t p, int32_t w, int32_t h, int32_t m,
               bool bandB, bool wide);
void mixSeparatedBins(float* g, const float* spectrum, int32_t m, int32_t from, int32_t to,
                      const SpectralMixSpan& span, bool bandB, bool wide);

// Multiplies pairs 0 .. pairs - 1 of a packed spectrum by e^(-i pi shift).
void rotatePhase(float* spectrum, float shift, int32_t pairs);

// The hole filler's gains of `count` hops (rows of 544, bins 0 .. 512):
// bin 512 cleared, then each gain the largest of itself and its neighbouring
// hops, a high gain decaying by half per hop both ways.
void spreadHopGains(float (*rows)[544], int32_t count);

// The ratio of analysis to shaped level (at most 1, each sum held at 1 or
// more) over a band of m bins sliding up bins 0 .. n - 1 (ratio[q] for the
// band from bin q, written for q = 0 .. n), each bin weighted by how far
// its analysis stands above t (0 to 1); a band without more weight than
// n / 32 keeps the last ratio, and the bands between two that have it are
// bridged by a straight line. bandRatioCurve gives bandRatioCurvePlain's
// bits, faster.
void bandRatioCurve(const float* an, const float* sh, float* ratio, int32_t n, int32_t m, float t);
void bandRatioCurvePlain(const float* an, const float* sh, float* ratio, int32_t n, int32_t m, float t);

// The hole filler's headroom spread in place over bins 0 .. n - 1: upward
// each value at least 0 (NaN kept), its upper neighbour's and half the
// result below it; then downward at least its lower neighbour's upward
// result and half the result above it (bin 0 keeps its upward result).
// spreadHeadroom gives spreadHeadroomPlain's bits, faster.
void spreadHeadroom(float* h, int32_t n);
void spreadHeadroomPlain(float* h, int32_t n);

// Whether the bin loops of fillSpectralHoles (the gains, the headroom, the
// octave-below step and the weights), of limitToEnvelope (the gains and
// the excess) and finishChannel's value loops (the correction's product and
// the output) take eight values a step (the processor keeps 256-bit
// registers); both forms give the same bits. Off for tests; returns whether
// the eight-value form now runs.
bool useWideGainBins(bool on);
bool wideGainBinsRun();

// Bins of a frame of 2a points below the analysis limit, within 0 .. a.
inline int32_t analysisBinCount(float limitHz, int32_t a, float rate)
{
    const double x = static_cast<double>(limitHz * (2.0f * static_cast<float>(a))) /
                     (rate > 1.0f ? rate : 1.0f);
    const int32_t nb = truncBin(x);
    return nb < 0 ? 0 : (nb > a ? a : nb);
}

// Largest A over the bins around i / 2 (at least 1).
inline float octaveBelowPeak(const float* analysis, int32_t i, int32_t a)
{
    const int32_t c = i / 2 > 1 ? i / 2 : 1;
    const int32_t h = i / 2 + 1 < a - 1 ? i / 2 + 1 : a - 1;
    float m = 1.0f;
    for (int32_t j = c - 1; j <= h; ++j) m = analysis[j] > m ? analysis[j] : m;
    return m;
}

// octaveBelowPeak of bins k .. k + 3 (k even, 2 <= k, k + 6 <= a), the
// same maxima in the same order: bins k and k + 1 take analysis[k/2 - 1 ..
// k/2 + 1], bins k + 2 and k + 3 the next three.
inline __m128 octaveBelowPeak4(const float* analysis, int32_t k)
{
    const __m128 v = _mm_loadu_ps(analysis + k / 2 - 1);
    __m128 peak = _mm_max_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 0, 0)), _mm_set1_ps(1.0f));
    peak = _mm_max_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 1, 1)), peak);
    return _mm_max_ps(_mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 2, 2)), peak);
}

// Pairs k .. k + 3 of a packed spectrum times the four lanes of g.
inline void scalePairs4(float* spectrum, int32_t k, __m128 g)
{
    float* p = spectrum + 2 * k;
    _mm_storeu_ps(p, _mm_mul_ps(_mm_loadu_ps(p), _mm_unpacklo_ps(g, g)));
    _mm_storeu_ps(p + 4, _mm_mul_ps(_mm_loadu_ps(p + 4), _mm_unpackhi_ps(g, g)));
}

// octaveBelowPeak4 of bins k .. k + 3 and k + 4 .. k + 7 in the two halves
// (k even, 2 <= k, k + 10 <= a), each half its loads and maxima.
__attribute__((target("avx"), always_inline)) inline __m256 octaveBelowPeak8(const float* analysis, int32_t k)
{
    const __m256 v = _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(analysis + k / 2 - 1)),
                                          _mm_loadu_ps(analysis + k / 2 + 1), 1);
    const __m256 one = _mm256_set1_ps(1.0f);
    __m256 peak = _mm256_max_ps(_mm256_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 0, 0)), one);
    peak = _mm256_max_ps(_mm256_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 1, 1)), peak);
    return _mm256_max_ps(_mm256_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 2, 2)), peak);
}

// Pairs k .. k + 7 of a packed spectrum times the eight lanes of g (each
// value times its gain, as scalePairs4).
__attribute__((target("avx"), always_inline)) inline void scalePairs8(float* spectrum, int32_t k, __m256 g)
{
    float* p = spectrum + 2 * k;
    const __m256 lo = _mm256_unpacklo_ps(g, g);  // g0 g0 g1 g1 | g4 g4 g5 g5
    const __m256 hi = _mm256_unpackhi_ps(g, g);  // g2 g2 g3 g3 | g6 g6 g7 g7
    _mm256_storeu_ps(p, _mm256_mul_ps(_mm256_loadu_ps(p), _mm256_permute2f128_ps(lo, hi, 0x20)));
    _mm256_storeu_ps(p + 8, _mm256_mul_ps(_mm256_loadu_ps(p + 8), _mm256_permute2f128_ps(lo, hi, 0x31)));
}

}  // namespace velorin::spectral_worker
