// The band-split frame shared by the noise gate, the old multiband and the
// stereo boost core: per band four bin edges (a rising slope, a flat part, a
// falling slope), the same edges rounded outward to multiples of eight for
// the vector bin weighting, the slope steps and two curves over the bins,
// the analysis curve that splits the spectrum and the synthesis weight of
// the spectral clean-up; the split of one band into a time signal, its
// overlap-add with the previous block's band signal, the spectral low-pass
// and the clean-up accumulation. Where the modules differ (the edges, the
// gain loops, the taper widths) they keep their own code.
#pragma once

#include <algorithm>
#include <cstdint>

#include "dsp/SseMath.h"

namespace velorin {

constexpr int32_t kSplitMaxOrder = 12;
constexpr int32_t kSplitMaxLength = 1 << kSplitMaxOrder;        // N
constexpr int32_t kSplitMaxHalf = kSplitMaxLength / 2;          // H
constexpr int32_t kSplitCurveBins = 2560;                       // bins 0 .. H + 7 and more
constexpr int32_t kSplitSpectrumFloats = kSplitMaxLength + 64;  // N + 2 and the vector overhang
constexpr int32_t kSplitBandFloats = 4 * kSplitMaxLength;       // 2N interleaved frames

struct BandEdges {
    int32_t riseStart = 0;
    int32_t riseEnd = 0;
    int32_t fallStart = 0;
    int32_t fallEnd = 0;
};

// The curves have no initialiser: the modules holding band shapes lie on
// zeroed storage, where they start at zero without being cleared.
struct alignas(64) BandShape {
    BandEdges edges;
    BandEdges rounded;  // starts rounded down, ends + 7 rounded down, to multiples of 8
    float stepRise = 1.0f;
    float stepFall = -1.0f;
    float gain = 1.0f;  // the flat part of the analysis curve
    alignas(64) float curve[kSplitCurveBins];
    // The clean-up weight of the flat response: c(x)^(3/4) over the slopes,
    // 1 over the flat part, 0 elsewhere.
    alignas(64) float synthesis[kSplitCurveBins];
};

// 1 / width from the reciprocal estimate refined by one Newton step; 1 for
// an empty slope.
float slopeStep(int32_t width);

// The edges and their rounded form; steps from slopeStep (rise +, fall -).
void setBandEdges(BandShape& shape, const BandEdges& edges);

// The raised-cosine slope (1 - cos(pi x)) / 2, or its fourth root.
float slopeWeight(float x, bool fourthRoot);

// Both curves from the edges and steps: the analysis curve is gain x c over
// the slopes (0 at riseStart, gain at fallStart), gain over the flat part and
// 0 below riseStart and from fallEnd to lastBin; the synthesis weight as
// described above. c is the fourth root when flat is set.
void buildBandCurves(BandShape& shape, float gain, bool flat, int32_t lastBin);

// The band out of the two frame spectra: the work spectra get the frame
// spectra weighted by the analysis curve (rounded ranges; the fall range
// ends at min(rounded fallEnd, fallEndLimit)) and zeros below the band and
// from its end to bin H, are transformed back and interleaved into cur (N
// frames). cur holds kSplitBandFloats: its second half is the transforms'
// room and left with their results. The spectra, work buffers and cur are
// 64-byte aligned.
void splitBand(const BandShape& shape, int32_t fallEndLimit, const float* spectrumA, const float* spectrumB,
               float* workA, float* workB, int32_t order, uint8_t* fftBuffer, float* cur);

// ov[i] = cur[i] x w[i] + ov[i + hop] (the old value) for i below c (below
// max(c, hop) with heavy framing), cur[i] x w[i] for the rest up to N, both
// channels of the interleaved frames; hop = N - c.
void overlapAddBand(float* ov, const float* cur, const float* w, int32_t n, int32_t c, bool heavy);

// Spectral low-pass of two spectra of an N-point transform at rate fs: from
// the bin of the frequency down over w bins (w = 2, or 10N / 2048 when 10N
// exceeds 4,095, scaled by 44,100 / fs) a linear ramp from 1, every bin from
// the edge (limited to 0 .. endMax) up to clearLast cleared. Returns the edge
// bin; nothing is done (and endMax returned) for a rate that is not positive.
int32_t spectralLowPass(float* a, float* b, int32_t n, float fs, float frequency, int32_t endMax,
                        int32_t clearLast);

// The spectral clean-up of a processed band: its output (N interleaved
// frames) split into two channels (in separatedA, separatedB) and
// transformed into the two band spectra.
void bandSpectra(const float* band, float* separatedA, float* separatedB, float* spectrumA, float* spectrumB,
                 int32_t order, uint8_t* fftBuffer);

// The end of the clean-up: both accumulated spectra back to N samples
// (through separatedA, separatedB) and added to the channel sums; with
// `firstSum` the sums become +0 + each sample (a cleared sum's bits),
// whatever they held.
void addCleanedBands(const float* accumulatedA, const float* accumulatedB, float* separatedA,
                     float* separatedB, float* sumA, float* sumB, int32_t order, uint8_t* fftBuffer,
                     bool firstSum = false);

// acc += g over bins [lo, hi); then the tapers of width t: bins hi + j
// weighted 1 - (j + upperShift) / t (for j < t, up to bin maxBin), bins
// lo - 1 - j weighted 1 - j / t (for j < t, down to bin 0); no taper for t <= 0.
void accumulateTapered(float* accA, float* accB, const float* gA, const float* gB, int32_t lo, int32_t hi,
                       int32_t t, int32_t upperShift, int32_t maxBin);

// acc += g x the band's synthesis weight over [riseStart, fallEnd).
void accumulateFlatBand(float* accA, float* accB, const float* gA, const float* gB, const BandShape& shape);

// One step of a band's gain tracker: when the level e (already times the
// gain g) exceeds the limit, g moves towards limit / e by the share
// `reduction` and the ramp r restarts; then r rises by 4 x recovery up to 1
// and g recovers towards 1 by r x recovery.
inline void trackGain(float& g, float& r, float e, float limit, float recovery, float reduction)
{
    if (e > limit) {
        g = g * ((1.0f - reduction) + reduction * limit * approxRcp(e));
        r = 0.0f;
    }
    r = std::min(r + 4.0f * recovery, 1.0f);
    g = (1.0f - r * recovery) * g + r * recovery;
}

// A restored gain-loop value: a value that is not a number or reaches
// +-4e27 becomes `neutral`, any other below -3.9e27 becomes -3.9e27.
inline float restoredValue(float v, float neutral)
{
    if (!(v < 4e27f && v > -4e27f)) return neutral;
    return v < -3.9e27f ? -3.9e27f : v;
}

}  // namespace velorin
